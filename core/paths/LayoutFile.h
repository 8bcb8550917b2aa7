#pragma once

#include <string>
#include <vector>

// Reads and writes "layout.json", the remembered widget order:
//     { "order": [ "id", ... ] }
// Neither function fails outward: a missing, unreadable, non-regular, oversized or
// malformed file reads as an empty order, and a failed write leaves the old file as
// it was (logged once per kind of failure).
// Thread-safe: no shared state.
namespace LayoutFile {

// The stored order, unchanged (duplicates and length kept), or empty when the file is
// missing or is not an object whose "order" is an array of strings only.
[[nodiscard]] std::vector<std::string> load(const std::string& path);

// Writes the order pretty-printed and atomically, creating the containing folder
// (mode 0700) when it is missing.
void save(const std::vector<std::string>& order, const std::string& path);

} // namespace LayoutFile
