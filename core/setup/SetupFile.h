#pragma once

#include <string>

// "setup.json" in the support folder: one JSON object whose key "welcomed" holds a
// boolean, the mark that the notification store was once found readable. Only the
// setup window reads and writes it, on the main thread. Nothing here fails outward
// and nothing is logged: a bad file reads as not welcomed, a failed write leaves the
// old file (or none) and is tried again on a later run.
namespace SetupFile {

// `folder` (the support folder) followed by "/setup.json".
[[nodiscard]] std::string defaultPath(const std::string& folder);

// The remembered mark; false when the file is missing, unreadable, larger than 64 KiB,
// not JSON, not an object, or its "welcomed" is missing or not a JSON boolean (0 and 1
// do not count).
[[nodiscard]] bool loadWelcomed(const std::string& path);

// Writes the mark pretty-printed and atomically, creating missing folders on the way
// with mode 0700.
void saveWelcomed(bool welcomed, const std::string& path);

} // namespace SetupFile
