#pragma once

#include "core/notifications/Bubble.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"
#include "core/widgets/WidgetStore.h"
#include "app/time/TimeSource.h"
#include "app/time/Timer.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class BarCards;
class BarController;
class BubbleController;
class FrameClock;
class CommandHandler;
class NotificationRecording;
class CommandServer;
class SetupWindow;
class StackingGuard;
class SystemSourcesLinux;
class TerminationSignals;
class WarmThreadPool;
class WaterBaker;

// Builds every long-lived object in a fixed order, serves each command line on the
// main thread, runs the one-second tick (a default-mode timer: held while a menu or
// dialog is open, once after), turns SIGINT and SIGTERM into an orderly
// termination, and stops the command server when the application terminates. It
// routes and wires; the rules live in the objects it owns.
//
// Main thread only. Lives until the process ends (main() ends with _exit).
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // Ends the process at once with the status; no termination step runs.
    using Exit = std::function<void(int status)>;

    // The real clocks and timers.
    explicit AppDelegate(QStringList arguments, QObject* parent = nullptr);
    // Every clock and timer from `time` (tests pass a FakeTimeSource).
    AppDelegate(QStringList arguments, std::unique_ptr<TimeSource> time, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence. Runs once the event loop has started.
    void applicationDidFinishLaunching();
    // Stops the command server (removing its socket file). Runs on aboutToQuit.
    void applicationWillTerminate();

    void setExit(Exit exit) { m_exit = std::move(exit); }

    [[nodiscard]] WidgetStore& store() { return m_store; }
    [[nodiscard]] Bubble& bubble() { return m_bubble; }
    [[nodiscard]] BubbleController* orbController() { return m_orbController.get(); }
    [[nodiscard]] NotificationRecording* recording() { return m_recording.get(); }
    [[nodiscard]] BarController* bar() { return m_bar.get(); }
    [[nodiscard]] BarCards* cards() { return m_cards.get(); }
    [[nodiscard]] CommandServer* server() { return m_server.get(); }
    [[nodiscard]] TimeSource& time() { return *m_time; }
    [[nodiscard]] SetupWindow& setup() { return *m_setup; }

private:
    void warmThreads();
    void awaitThreads();
    // False when the server could not start (the exit was called).
    [[nodiscard]] bool startServer();
    void startTick();
    void watchSignals();

    QStringList m_arguments;
    std::unique_ptr<TimeSource> m_time;
    // The one display-rate tick, before everything that moves on it.
    std::unique_ptr<FrameClock> m_frames;
    std::unique_ptr<WarmThreadPool> m_imageThreads; // from start-up step 0 to step 9
    std::thread m_desktopLookup; // from start-up step 0 to step 9
    WidgetStore m_store;
    Bubble m_bubble;
    std::unique_ptr<SetupWindow> m_setup;
    std::unique_ptr<NotificationRecording> m_recording;
    std::unique_ptr<BubbleController> m_orbController;
    std::unique_ptr<WaterBaker> m_baker;
    std::unique_ptr<BarController> m_bar;
    std::unique_ptr<BarCards> m_cards;
    std::unique_ptr<CommandHandler> m_handler;
    std::unique_ptr<StackingGuard> m_stacking;
    std::unique_ptr<SystemSourcesLinux> m_system; // absent with "--no-system"
    std::unique_ptr<Timer> m_tick;
    TerminationSignals* m_signals = nullptr;
    Exit m_exit;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Connection m_notificationsReadable;
    Connection m_recordingChanged;
    Connection m_retryRecording;
    // Last, so it goes first: its thread may still hop to a handler above.
    std::unique_ptr<CommandServer> m_server;
};
