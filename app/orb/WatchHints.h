#pragma once

#include "core/model/HUDWidget.h"

#include <string>

// The status cards that say why a watch the user made with the orb (a drop on an app,
// a carried icon let go outside, the menu's "Stop watching") changed nothing. The
// socket's commands say it in their reply instead. Plain values; any thread.
namespace WatchHints {

// Seconds each card stays: long enough to read a file's path.
inline constexpr double kSeconds = 8;

// A drop on an app while Bubble::kWatchCap apps are watched. Its id is the drop's
// other hint's ("drop-hint"), so a newer hint of a drop replaces an older one.
[[nodiscard]] HUDWidget full();

// The watched list could not be saved (`why`, as the save put it), so the watch or
// unwatch was not made.
[[nodiscard]] HUDWidget unsaved(const std::string& why);

} // namespace WatchHints
