#pragma once

#include "core/notifications/WatchedApp.h"
#include "core/paths/HUDPaths.h"

#include <string>
#include <vector>

// The file "watch.json" that keeps the watched apps between runs:
//     { "watched": [ { "bundleID": "...", "name": "..." }, ... ] }
// written pretty-printed with sorted keys. Nothing here fails outward: a missing,
// unreadable or malformed file reads as no apps (one bad app rejects the whole file),
// and a failed write leaves the old file as it was. No state.
namespace WatchFile {

// SORVANE_WATCH when set and not empty, else the support folder + "/watch.json".
// Read afresh on every call.
[[nodiscard]] std::string defaultPath(const HUDPaths::Environment& env = HUDPaths::processEnvironment());

// The stored list, order and duplicates kept; empty on any problem.
[[nodiscard]] std::vector<WatchedApp> load(const std::string& path);

// Writes the list atomically, creating the parent folder (default permissions).
void save(const std::vector<WatchedApp>& watched, const std::string& path);

} // namespace WatchFile
