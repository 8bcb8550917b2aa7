#include "app/shell/AppDelegate.h"

#include "core/notifications/NotificationAccess.h"
#include "core/notifications/WatchFile.h"
#include "app/layers/FrameClock.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/WaterBaker.h"
#include "app/panels/DesktopApps.h"
#include "app/panels/QueuedQuit.h"
#include "app/panels/StackingGuard.h"
#include "app/platform/Updates.h"
#include "core/paths/HUDPaths.h"
#include "core/paths/LayoutFile.h"
#include "app/shell/BarCards.h"
#include "app/shell/CommandHandler.h"
#include "app/shell/MainThreadExecutor.h"
#include "app/shell/NotificationRecording.h"
#include "app/shell/SystemPlatform.h"
#include "app/shell/SystemSourcesLinux.h"
#include "app/shell/TerminationSignals.h"
#include "app/setup/SetupWindow.h"
#include "core/socket/CommandServer.h"
#include "core/support/AtomicFile.h"
#include "core/support/Log.h"
#include "app/time/QtTimeSource.h"
#include "app/time/WarmThreadPool.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <exception>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// The start-up lines go straight to standard error, never to the log file.
void writeStandardError(const std::string& message)
{
    const std::string line = "sorvane: " + message + "\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace

AppDelegate::AppDelegate(QStringList arguments, QObject* parent)
    : AppDelegate(std::move(arguments), std::make_unique<QtTimeSource>(), parent)
{
}

AppDelegate::AppDelegate(QStringList arguments, std::unique_ptr<TimeSource> time, QObject* parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
    , m_time(std::move(time))
    , m_frames(std::make_unique<FrameClock>(*m_time))
    , m_setup(std::make_unique<SetupWindow>(*m_time, *m_frames, SystemPlatform::setupWindow()))
    , m_exit([](int status) { ::_exit(status); })
{
}

AppDelegate::~AppDelegate()
{
    if (m_desktopLookup.joinable())
        m_desktopLookup.join();
}

void AppDelegate::applicationDidFinishLaunching()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // 0. Threads that would otherwise be made on demand are made now, while descriptors
    //    are surely there (a thread's main context needs one, and GLib ends the process
    //    without it), so a watch, the sheet or a card drawn later never makes one.
    warmThreads();

    // 1. Widget order.
    m_store.load(LayoutFile::load(HUDPaths::layout()));
    m_store.onOrderCommit = [](const std::vector<std::string>& ids) { LayoutFile::save(ids, HUDPaths::layout()); };

    // 2. Legacy files (after the layout, so a copied layout is first read next start);
    //    temporary files that dead runs left in the support folder go.
    for (const std::string& name : HUDPaths::migrateLegacy())
        Log::diagnose("copied " + name + " from the earlier installation");
    for (const std::string& name : AtomicFile::removeStale(HUDPaths::folder()))
        Log::diagnose("removed " + name + ", left by a run that ended");

    // 3. Notification folder: resume the kept grant (whether it worked shows in the poll).
    if (!NotificationAccess::start(std::nullopt))
        Log::diagnose("no kept notification folder is readable");

    // 4. Watched apps.
    m_bubble.load(WatchFile::load(WatchFile::defaultPath()));
    m_bubble.onWatchChange = [](const std::vector<WatchedApp>& list) {
        return WatchFile::save(list, WatchFile::defaultPath());
    };

    //    The desktop's notifications of watched apps go to the store the reader polls;
    //    the setup window shows whether they do, and why not.
    m_recording = std::make_unique<NotificationRecording>(m_bubble, *m_time);
    m_setup->setNotificationRecording(m_recording->state());

    // 5. Update framework (an optional plugin; none is shipped).
    Updates::start();

    // 6. Orb controller (its simulation, screen observers and notification reader);
    //    the reader starts only when an app is watched.
    //    The bar's frames come from the bar built next; the delegate owns both, and the
    //    controller reads zero frames before the bar exists and after it has gone.
    auto orb = SystemPlatform::orbController(*m_time, *m_frames);
    //    The reader reads the store only while something records into it.
    orb.notificationRecording = [this] { return m_recording->state(); };
    orb.orbFrame = [this] { return m_bar ? m_bar->orbFrame() : QRectF(); };
    orb.barFrame = [this] { return m_bar ? m_bar->barFrame() : QRectF(); };
    m_orbController = std::make_unique<BubbleController>(m_bubble, m_store, *m_time, *m_frames, std::move(orb));
    m_orbController->startDatabaseIfNeeded();
    m_recordingChanged = m_recording->stateChanged.connect([this](const RecordingState& state) {
        m_setup->setNotificationRecording(state);
        m_orbController->startDatabaseIfNeeded();
    });

    // 7. Bar: the orb panel placed and shown (on the frame clock the overlays share); its
    //    menu's "Setup…" shows the setup window.
    m_baker = std::make_unique<ThreadWaterBaker>();
    auto bar = SystemPlatform::bar();
    bar.showSetup = [this] { m_setup->show(); };
    bar.cardsFrame = [this] { return m_cards ? m_cards->cards().frame() : QRectF(); };
    m_bar = std::make_unique<BarController>(m_store, m_bubble, *m_orbController, *m_time, *m_frames, *m_baker,
                                            std::move(bar));
    m_cards = std::make_unique<BarCards>(m_store, m_bubble, *m_orbController, *m_time, *m_frames, *m_bar,
                                         SystemPlatform::workspace());
    m_bar->refresh();
    // 8. Setup window: the folder turning readable starts the reader.
    m_notificationsReadable
        = m_setup->notificationsBecameReadable.connect([this] { m_orbController->startDatabaseIfNeeded(); });
    m_retryRecording = m_setup->retryRecordingAsked.connect([this] { m_recording->retry(); });
    m_setup->showIfNeeded();

    // 9. Command server, only now that everything a command reaches exists and the
    //    threads of step 0 run. Without it the run ends here, also when the injected
    //    exit returns.
    awaitThreads();
    if (!startServer())
        return;

    // 10. System sources, unless "--no-system".
    m_system = SystemSourcesLinux::startUnlessDisabled(m_arguments, m_store, *m_time);

    // 11. Tick.
    startTick();

    // 12. Signals.
    watchSignals();
}

void AppDelegate::warmThreads()
{
    // Qt hands large image work (conversions, smooth scaling, big fills) to its global
    // pool; its threads come up while the rest of start-up runs.
    m_imageThreads = std::make_unique<WarmThreadPool>(*QThreadPool::globalInstance());
    // GIO watches the folders of desktop entries from a thread of GLib's own, made at the
    // first lookup of an app (its icon, its name): one lookup now, beside the rest of
    // start-up (it reads every desktop entry), and waited for before the socket listens.
    const auto lookUp = [] { (void)DesktopApps::exists("sorvane"); };
    try {
        m_desktopLookup = std::thread(lookUp);
    } catch (const std::system_error&) {
        lookUp();
    }
}

void AppDelegate::awaitThreads()
{
    if (m_desktopLookup.joinable())
        m_desktopLookup.join();
    const int wanted = QThreadPool::globalInstance()->maxThreadCount();
    const int made = m_imageThreads->wait(std::chrono::seconds(5));
    if (made < wanted)
        Log::write("only " + std::to_string(made) + " of " + std::to_string(wanted) +
                   " threads for image work could be made; drawing uses those");
    m_imageThreads.reset();
}

bool AppDelegate::startServer()
{
    const auto quit = [this] {
        // No line after "quit" is handled, of its batch or of anyone's; its "ok" is
        // still written. The server is set: lines reach here only after start-up.
        m_server->stop();
        // Queued behind the reply's hand-back, so "quit" is answered first.
        queueQuit();
    };
    m_handler = std::make_unique<CommandHandler>(m_store, *m_orbController, [this] { return m_time->wallTime(); },
                                                 quit);
    auto server = std::make_unique<CommandServer>(
        HUDPaths::socket(),
        [handler = m_handler.get()](const std::string& line) { return handler->handle(line); },
        std::make_shared<MainThreadExecutor>(this));
    try {
        server->start();
    } catch (const std::exception& e) {
        writeStandardError(e.what());
        m_exit(1);
        return false;
    }
    m_server = std::move(server);
    writeStandardError("listening on " + m_server->path());
    return true;
}

void AppDelegate::startTick()
{
    // Panels are override-redirect windows: the tick also puts them back above windows
    // raised meanwhile, for window managers that do not announce restacking.
    m_stacking = std::make_unique<StackingGuard>();
    // Coarse lies within the tick's 0.3 s tolerance; default mode holds it while a menu
    // or dialog is open.
    m_tick = m_time->makeTimer(Timer::Precision::Coarse, Timer::Mode::Default);
    m_tick->onFire = [this] {
        m_store.prune(m_time->wallTime());
        m_stacking->check();
        m_bar->refresh();
    };
    m_tick->start(1.0);
}

void AppDelegate::watchSignals()
{
    // exit(), not quit(): quit() is refused while a window refuses to close (the setup window).
    m_signals = new TerminationSignals([](int) { QCoreApplication::exit(0); }, this);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_server)
        m_server->stop();
}
