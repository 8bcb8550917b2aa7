#pragma once

#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/ClickMonitor.h"
#include "app/orb/OrbSim.h"
#include "app/panels/AppResolver.h"
#include "app/setup/SetupWindow.h"

#include <memory>

// The real desktop behind the views, assembled where the shell can see both sides: the
// Linux adapters of app/platform behind the interfaces that the views declare beside
// themselves. The one place that builds real adapters; tests build their own platforms
// instead (tests/testkit/FakeOrbPlatform.h). Main thread; nothing here fails: a missing
// bus, display or setting gives the fallbacks named.
class FrameClock;
class TimeSource;
class Workspace;

namespace SystemPlatform {

// The D-Bus screen observers (none on a missing bus: never paused), the process-wide
// rest interval and the start time from SORVANE_SIM_TIME (0 when unset or malformed).
[[nodiscard]] OrbSim::Platform orbSim();

// On the xcb platform with XInput 2 on its display: the XInput click monitor; otherwise
// a `NoClickMonitor`, with one diagnostic line saying why.
[[nodiscard]] std::unique_ptr<ClickMonitor> clickMonitor();

// The X server's window list, GIO's desktop entries, /proc, no dock probe and
// org.a11y.Status.IsEnabled, for the app under a drop.
[[nodiscard]] AppResolver::Platform appResolver();

// orbSim(), haptics that write a diagnostic line, the freedesktop workspace, the
// cursor converted by PlacementSpace into the bottom-left space of the bar's frames (the
// origin when there is no GUI application), clickMonitor() and appResolver() for this
// process.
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

// The setup window's desktop: the session bus's accessibility switch, the compositor,
// the desktop's settings commands and message boxes.
[[nodiscard]] SetupWindow::Platform setupWindow();

} // namespace SystemPlatform
