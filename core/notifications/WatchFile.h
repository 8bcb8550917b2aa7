#pragma once

#include "core/notifications/WatchedApp.h"
#include "core/paths/HUDPaths.h"
#include "core/support/AtomicFile.h"
#include "core/support/Result.h"

#include <string>
#include <vector>

// The file "watch.json" that keeps the watched apps between runs:
//     { "watched": [ { "bundleID": "...", "name": "..." }, ... ] }
// written pretty-printed with sorted keys. Nothing here throws. Reading keeps what
// is valid: a bad app is skipped and logged, apps beyond Bubble::kWatchCap are
// dropped and logged, and a file that cannot be read or holds no list at all is set
// aside ("watch.json.unreadable-<time>") and logged, so no later save overwrites it.
// A failed save leaves the old file as it was, is logged once per kind of failure
// and is handed back. No state.
namespace WatchFile {

// SORVANE_WATCH when set and not empty, else the support folder + "/watch.json".
// Read afresh on every call.
[[nodiscard]] std::string defaultPath(const HUDPaths::Environment& env = HUDPaths::processEnvironment());

// The stored list, order and duplicates kept, at most Bubble::kWatchCap apps; empty
// when there is no file or nothing valid in it.
[[nodiscard]] std::vector<WatchedApp> load(const std::string& path);

// Writes the list atomically, creating the parent folder (mode 0700). A failure's
// message() reads "could not save the watched apps: ...".
[[nodiscard]] Result<void, AtomicFile::Failure> save(const std::vector<WatchedApp>& watched, const std::string& path);

} // namespace WatchFile
