#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The small JSON state files of the support folder ({ "<key>": ... }), read and
// written whole. Nothing here fails outward: a missing, unreadable or malformed
// file reads as nothing, and a failed write leaves the old file as it was.
// Thread-safe: no shared state.
namespace JsonFile {

// The value under `key` of the object the file holds; nothing when the file is
// missing or unreadable, is not JSON, is not an object or lacks the key. The
// caller checks the value's type.
[[nodiscard]] std::optional<nlohmann::json> member(const std::string& path, const std::string& key);

// Writes `object` pretty-printed (two-space indent, keys in the order the value
// keeps them) with a final newline, atomically, creating the containing folder
// (default permissions) when it is missing. Bytes in strings that are not UTF-8
// are written as U+FFFD rather than losing the whole file.
void save(const nlohmann::json& object, const std::string& path);

} // namespace JsonFile
