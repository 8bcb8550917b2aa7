#include "app/shell/SystemPlatform.h"

#include "app/effects/AbsorbWindow.h"
#include "app/effects/CarryWindow.h"
#include "app/effects/DropletWindow.h"
#include "app/orb/OrbArt.h"
#include "app/orb/ScreenWatch.h"
#include "app/panels/AppIcons.h"
#include "app/panels/AppResolver.h"
#include "app/panels/PlacementSpace.h"
#include "app/panels/XInputClickMonitor.h"
#include "app/panels/Updates.h"
#include "app/platform/DBusScreenWatch.h"
#include "app/platform/DiagnosticHaptics.h"
#include "app/platform/WorkspaceLinux.h"
#include "core/orb/OrbPosition.h"
#include "core/paths/HUDPaths.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include "core/notifications/Sandbox.h"
#include "core/support/Log.h"

#include <QApplication>
#include <QScreen>

#include <cstdlib>

#include <unistd.h>

namespace {

// One D-Bus source as the orb's screen watch.
class DBusScreenWatchAdapter final : public ScreenWatch {
public:
    explicit DBusScreenWatchAdapter(std::unique_ptr<DBusScreenWatch> watch) : m_watch(std::move(watch)) {}
    void start(std::function<void(bool paused)> paused) override { m_watch->start(std::move(paused)); }

private:
    std::unique_ptr<DBusScreenWatch> m_watch;
};

QPointF cursorPosition()
{
    // The cursor needs the GUI application; without one there is no pointer to follow.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return PlacementSpace::current().fromQt(QCursor::pos());
}

} // namespace

namespace SystemPlatform {

OrbSim::Platform orbSim()
{
    OrbSim::Platform platform;
    platform.screenWatches = [] {
        std::vector<std::unique_ptr<ScreenWatch>> watches;
        for (auto& watch : DBusScreenWatch::forThisSession())
            watches.push_back(std::make_unique<DBusScreenWatchAdapter>(std::move(watch)));
        return watches;
    };
    platform.restInterval = OrbSim::processRestInterval();
    const char* simTime = std::getenv("SORVANE_SIM_TIME");
    platform.startTime = simTime ? OrbSim::simStartTime(simTime).value_or(0) : 0;
    return platform;
}

BubbleController::Platform orbController()
{
    BubbleController::Platform platform;
    platform.sim = orbSim();
    platform.haptics = std::make_unique<DiagnosticHaptics>();
    platform.workspace = std::make_unique<WorkspaceLinux>();
    platform.pointer = &cursorPosition;
    platform.clickMonitor = XInputClickMonitor::create();
    platform.drop.resolve = [](QPointF topLeft) { return AppResolver::resolve(topLeft, static_cast<int64_t>(::getpid())); };
    platform.drop.space = [] { return PlacementSpace::current(); };
    platform.drop.mainScreen = []() -> std::optional<QRectF> {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        const auto frame = PlacementSpace::current().screenFrame(screen);
        return QRectF(frame.x, frame.y, frame.width, frame.height);
    };
    platform.drop.icon = [](const std::string& app) { return AppIcons::icon(app); };
    platform.drop.sandboxed = [] { return Sandbox::isActive(); };
    // Linux has no per-program accessibility trust to ask for; the hint card says what to do.
    platform.drop.askForAccessibility = [] { Log::diagnose("drop: accessibility is needed to drop on a dock icon"); };
    return platform;
}

BubbleController::Platform orbController(TimeSource& time, FrameClock& frames)
{
    BubbleController::Platform platform = orbController();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return platform;
    platform.drop.droplet = std::make_unique<DropletWindow>(time, frames, &cursorPosition, platform.drop.space);
    platform.drop.carry = std::make_unique<CarryWindow>(time, frames, &cursorPosition, platform.drop.space);
    platform.drop.absorb = std::make_unique<AbsorbWindow>(time, frames, platform.drop.space);
    return platform;
}

std::shared_ptr<Workspace> workspace()
{
    return std::make_shared<WorkspaceLinux>();
}

} // namespace SystemPlatform

BarController::Options SystemPlatform::bar()
{
    BarController::Options options;
    const auto env = HUDPaths::processEnvironment();
    options.orbPath = OrbPosition::defaultPath(HUDPaths::variable(env, "SORVANE_ORB").value_or(std::string()),
                                               HUDPaths::folder(env));
    options.art = OrbArt::desktop();
    options.updatesLoaded = [] { return Updates::hasController(); };
    options.checkForUpdates = [] { Updates::checkForUpdates(); };
    // Queued: the menu's own event loop ends first, then the normal termination runs.
    options.quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                                  Qt::QueuedConnection);
    };
    return options;
}
