#pragma once

#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbSim.h"

#include <memory>

// The real desktop behind the orb, assembled where the shell can see both sides: the
// Linux adapters of app/platform behind the interfaces that the orb declares beside
// itself. Tests build their own platforms instead (tests/testkit/FakeOrbPlatform.h).
// Main thread; nothing here fails: a missing bus or setting gives the fallbacks named.
class FrameClock;
class TimeSource;
class Workspace;

namespace SystemPlatform {

// The D-Bus screen observers (none on a missing bus: never paused), the process-wide
// rest interval and the start time from SORVANE_SIM_TIME (0 when unset or malformed).
[[nodiscard]] OrbSim::Platform orbSim();

// orbSim(), haptics that write a diagnostic line, the freedesktop workspace, the
// cursor converted by PlacementSpace into the bottom-left space of the bar's frames (the
// origin when there is no GUI application) and the XInput click monitor (one that never
// reports off X11).
[[nodiscard]] BubbleController::Platform orbController();
// The same with the drop, carry and absorb overlays on `frames`, when a widget
// application runs (none without one: the controller then draws nothing).
[[nodiscard]] BubbleController::Platform orbController(TimeSource& time, FrameClock& frames);

// The freedesktop workspace, for what the cards open.
[[nodiscard]] std::shared_ptr<Workspace> workspace();

// The bar's desktop side: the saved position's file (SORVANE_ORB, else "orb.json" in the
// support folder), the apps' icons and the hub's symbol, the optional updater, and a
// quit that asks the application to terminate once the menu has closed.
[[nodiscard]] BarController::Options bar();

} // namespace SystemPlatform
