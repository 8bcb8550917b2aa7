#pragma once

#include <string>

// "setup.json" in the support folder: one JSON object whose key "welcomed" holds a
// boolean, the mark that the notification store was once found readable. Only the
// setup window reads and writes it, on the main thread. Nothing here fails outward: a
// bad file reads as not welcomed (one that cannot be read or is not JSON is set aside
// and logged first), a failed write leaves the old file (or none), is logged once per
// kind of failure and is tried again on a later run.
namespace SetupFile {

// `folder` (the support folder) followed by "/setup.json".
[[nodiscard]] std::string defaultPath(const std::string& folder);

// The remembered mark; false when the file is missing, not a regular file, unreadable, larger than 64 KiB,
// not JSON, not an object, or its "welcomed" is missing or not a JSON boolean (0 and 1
// do not count).
[[nodiscard]] bool loadWelcomed(const std::string& path);

// Writes the mark pretty-printed and atomically, creating missing folders on the way
// with mode 0700.
void saveWelcomed(bool welcomed, const std::string& path);

} // namespace SetupFile
