/*
 * Fills the tables of functions and objects through which the orb controller, the bar and the
 * setup window reach the desktop. Entries that are lambdas ask the system when called, so their
 * answers can change during a run, while environment variables and the choice of click monitor are
 * settled when a table is built. The orbController() without arguments gathers the parts from
 * orbSim(), clickMonitor(), appResolver() and desktopWorkspace(); the one with a clock and frames
 * adds the windows that need them.
 */
#include "app/shell/SystemPlatform.h"

#include "app/effects/AbsorbWindow.h"
#include "app/effects/CarryWindow.h"
#include "app/effects/DropletWindow.h"
#include "app/orb/OrbArt.h"
#include "app/orb/ScreenWatch.h"
#include "app/panels/AppIcons.h"
#include "app/panels/Compositor.h"
#include "app/panels/DesktopApps.h"
#include "app/panels/DockProbe.h"
#include "app/panels/PlacementSpace.h"
#include "app/panels/PointerTracker.h"
#include "app/panels/QueuedQuit.h"
#include "app/platform/AccessibilityStatus.h"
#include "app/platform/DBusScreenWatch.h"
#include "app/platform/DiagnosticHaptics.h"
#include "app/platform/SettingsLauncher.h"
#include "app/platform/Updates.h"
#include "app/platform/WorkspaceLinux.h"
#include "app/platform/X11WindowList.h"
#include "app/platform/XInputClickMonitor.h"
#include "app/setup/MessageBoxAlert.h"
#include "core/notifications/Sandbox.h"
#include "core/orb/OrbPosition.h"
#include "core/paths/HUDPaths.h"
#include "core/support/Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

#include <unistd.h>

namespace {

// Converts Qt's pointer position into the placement space that is current at the call, so a
// changed screen layout is followed. Without a GUI application the result is (0, 0), which a
// caller cannot tell from a pointer at that spot.
QPointF cursorPosition()
{
    // The cursor needs the GUI application; without one there is no pointer to follow.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return PlacementSpace::current().fromQt(PointerTracker::application().position());
}

} // namespace

namespace SystemPlatform {

OrbSim::Platform orbSim()
{
    OrbSim::Platform platform;
    platform.screenWatches = [] {
        std::vector<std::unique_ptr<ScreenWatch>> watches;
        // Ownership moves one pointer at a time into a vector of the interface type, since a
        // unique_ptr cannot be copied.
        for (auto& watch : DBusScreenWatch::forThisSession())
            watches.push_back(std::move(watch));
        return watches;
    };
    platform.restInterval = OrbSim::processRestInterval();
    const char* simTime = std::getenv("SORVANE_SIM_TIME");
    // An unset variable and a text that simStartTime gives no value for both start the simulation
    // at 0.
    platform.startTime = simTime ? OrbSim::simStartTime(simTime).value_or(0) : 0;
    return platform;
}

// Each path returns an object, never null: where clicks cannot be watched the caller gets a
// NoClickMonitor, and the log says which condition failed.
std::unique_ptr<ClickMonitor> clickMonitor()
{
    // Tested before XInput, which is an extension of the X server and means nothing on another
    // platform plugin, such as "wayland" or "offscreen".
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        Log::diagnose("click monitor: not on X11, clicks in other apps do not close the message sheet");
        return std::make_unique<NoClickMonitor>();
    }
    if (!XInputClickMonitor::isAvailable()) {
        Log::diagnose("click monitor: the X server offers no XInput 2, clicks in other apps do not close "
                      "the message sheet");
        return std::make_unique<NoClickMonitor>();
    }
    return std::make_unique<XInputClickMonitor>();
}

AppResolver::Platform appResolver()
{
    AppResolver::Platform platform;
    platform.windows = [] { return X11WindowList::frontToBack(); };
    platform.displayName = [](const std::string& id) { return DesktopApps::displayName(id); };
    platform.idForWindowClass = [](const std::string& instance, const std::string& className) {
        return DesktopApps::idForWindowClass(instance, className);
    };
    platform.cgroup = [](int64_t pid) -> std::string {
        // Zero and negative numbers name no process folder in /proc. They give the same empty text
        // as a process that has ended or a file that cannot be opened.
        if (pid <= 0)
            return {};
        QFile file(QStringLiteral("/proc/%1/cgroup").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Files in /proc report a size of 0, so the read is bounded by a fixed limit instead: 64 *
        // 1024 = 65536 bytes, with anything longer cut there.
        return file.read(64 * 1024).toStdString();
    };
    // Shared rather than unique because orbController() captures this table in a std::function,
    // which needs copyable captures; the copies then share one probe.
    platform.dock = std::make_shared<NullDockProbe>();
    platform.accessibilityEnabled = [] { return AccessibilityStatus::session().isEnabled(); };
    return platform;
}

namespace {

// Opening an app brings its open window forward, found by the drop's rules.
std::unique_ptr<WorkspaceLinux> desktopWorkspace()
{
    WorkspaceLinux::Windows windows;
    windows.naming = appResolver();
    windows.activate = [](uint32_t window) { return X11WindowList::activate(window); };
    windows.ownPID = static_cast<int64_t>(::getpid());
    return std::make_unique<WorkspaceLinux>(std::move(windows));
}

} // namespace

BubbleController::Platform orbController()
{
    BubbleController::Platform platform;
    platform.sim = orbSim();
    platform.haptics = std::make_unique<DiagnosticHaptics>();
    platform.workspace = desktopWorkspace();
    platform.pointer = &cursorPosition;
    platform.clickMonitor = clickMonitor();
    // The resolver table and the process's own pid are captured once, by value, so the function
    // does not depend on this scope. The table's functions still look up windows and names afresh
    // at each drop.
    platform.drop.resolve = [resolver = appResolver(), self = static_cast<int64_t>(::getpid())](QPointF topLeft) {
        return AppResolver::resolve(topLeft, self, resolver);
    };
    platform.drop.space = [] { return PlacementSpace::current(); };
    platform.drop.mainScreen = [] { return PlacementSpace::mainScreenFrame(); };
    platform.drop.icon = [](const std::string& app) { return AppIcons::icon(app); };
    platform.drop.sandboxed = [] { return Sandbox::isActive(); };
    // Linux has no per-program accessibility trust to ask for; the hint card says what to do.
    platform.drop.askForAccessibility = [] { Log::diagnose("drop: accessibility is needed to drop on a dock icon"); };
    return platform;
}

BubbleController::Platform orbController(TimeSource& time, FrameClock& frames)
{
    BubbleController::Platform platform = orbController();
    // Widgets may exist only under a QApplication, a stricter need than the pointer's
    // QGuiApplication. In a run without one the table goes back as it is, without the three effect
    // windows made below.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return platform;
    // The effect windows take the drop's own space function, set by the plain orbController(), so
    // they and the drop work in the same coordinates.
    platform.drop.droplet = std::make_unique<DropletWindow>(time, frames, &cursorPosition, platform.drop.space);
    platform.drop.carry = std::make_unique<CarryWindow>(time, frames, &cursorPosition, platform.drop.space);
    platform.drop.absorb = std::make_unique<AbsorbWindow>(time, frames, platform.drop.space);
    return platform;
}

// Each call builds a new workspace, so the cards' one is a separate object from the one the orb
// controller owns.
std::shared_ptr<Workspace> workspace()
{
    return desktopWorkspace();
}

} // namespace SystemPlatform

BarController::Options SystemPlatform::bar()
{
    BarController::Options options;
    // One snapshot of the environment serves both the variable and the support folder, so the two
    // cannot come from different states of it.
    const auto env = HUDPaths::processEnvironment();
    options.orbPath = OrbPosition::defaultPath(HUDPaths::variable(env, "SORVANE_ORB").value_or(std::string()),
                                               HUDPaths::folder(env));
    options.art = OrbArt::desktop();
    options.updatesLoaded = [] { return Updates::hasController(); };
    options.checkForUpdates = [] { Updates::checkForUpdates(); };
    // Queued: the menu's own event loop ends first, then the normal termination runs.
    options.quit = [] { queueQuit(); };
    return options;
}

SetupWindow::Platform SystemPlatform::setupWindow()
{
    SetupWindow::Platform platform;
    platform.accessibilityEnabled = [] { return AccessibilityStatus::session().isEnabled(); };
    platform.accessibilityAnswers = [](std::function<void()> answered) {
        // The status that comes with the signal is dropped: the listener learns only that an
        // answer came, and accessibilityEnabled gives the current value. The connection goes back
        // to the caller, who thereby decides how long to listen.
        return AccessibilityStatus::session().answered.connect([answered = std::move(answered)](bool) { answered(); });
    };
    platform.sandboxed = [] { return Sandbox::isActive(); };
    platform.compositing = [] { return Compositor::isActive(); };
    platform.environment = HUDPaths::processEnvironment();
    platform.launchSettings = SettingsLauncher::launchFirstInstalled;
    platform.alert = std::make_unique<MessageBoxAlert>();
    return platform;
}
