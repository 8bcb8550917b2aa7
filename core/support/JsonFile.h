#pragma once

#include "core/support/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The small JSON state files of the support folder ({ "<key>": ... }), read and
// written whole through AtomicFile (regular files only, a size cap, exclusive
// temporary files in a private folder). Nothing here throws. Thread-safe: no shared
// state.
namespace JsonFile {

// The value under `key` of the object the file holds; nothing when the file is
// missing, not a regular file, larger than the cap or unreadable, is not JSON, is
// not an object or lacks the key. The caller checks the value's type. Changes
// nothing on disk: for files the system never rewrites.
[[nodiscard]] std::optional<nlohmann::json> member(const std::string& path, const std::string& key,
                                                   std::size_t maxBytes = AtomicFile::kMaxReadBytes);

// The JSON value the file holds, for files the system rewrites. Nothing when the
// file is missing or not a regular file (what it holds is not ours to move). A
// regular file that cannot be read, is larger than the cap or is not JSON is set
// aside, so that the next save cannot overwrite what the user may still want.
[[nodiscard]] std::optional<nlohmann::json> load(const std::string& path,
                                                 std::size_t maxBytes = AtomicFile::kMaxReadBytes);

// Moves the file to "<path>.unreadable-<UTC time>" (never over an existing file)
// and logs where it went and `why`. A failure to move it is logged too.
void setAside(const std::string& path, std::string_view why);

// Writes `object` pretty-printed (two-space indent, keys in the order the value
// keeps them) with a final newline, atomically (AtomicFile::save, which logs a
// failure once per kind), creating the containing folder (mode 0700) when it is
// missing. Bytes in strings that are not UTF-8 are written as U+FFFD rather than
// losing the whole file.
[[nodiscard]] Result<void, AtomicFile::Failure> save(const nlohmann::json& object, const std::string& path,
                                                     std::string_view what);

} // namespace JsonFile
