#pragma once

#include <QString>

// The optional updater: a plugin library "libsorvane-updates.so" beside the executable,
// loaded at start-up when present. Nothing links against it; two C functions are looked
// up by name:
//   void* sorvane_updates_start(int startNow);   // the running controller, or null
//   void  sorvane_updates_check(void* controller); // "Check for Updates…"
// None is shipped, so normally the controller stays absent, nothing is logged and the
// orb's menu has no update item. A plugin that does not load or lacks a function gives
// one "updates: " log line and no controller. Never fails outward.
//
// Main thread only; the library and its controller live to the end of the process.
namespace Updates {

// Looks for the plugin in the executable's folder; does nothing when a controller is
// already present or the process runs sandboxed.
void start();
// The same with the folder given (tests).
void start(const QString& folder);

// Whether a controller is present: the menu shows its update item only then.
[[nodiscard]] bool hasController();
// Sends the controller the check action; nothing without a controller.
void checkForUpdates();

inline constexpr const char* kLibraryName = "libsorvane-updates.so";
inline constexpr const char* kStartSymbol = "sorvane_updates_start";
inline constexpr const char* kCheckSymbol = "sorvane_updates_check";

} // namespace Updates
