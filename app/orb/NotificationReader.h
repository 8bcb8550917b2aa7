#pragma once

#include "core/notifications/NotificationPoll.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

class Bubble;
class WidgetStore;

// The notification reader of the orb controller: owns the poll and its
// repeating 2.0 s timer (coarse, so it may fire up to 5 % late or early, the
// counterpart of a 0.5 s tolerance). The timer starts once per run, the first
// time startIfNeeded() finds a watched app, and runs until the process ends.
//
// Main thread only; lives as long as the orb controller.
class NotificationReader final : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 2000;

    // The standard hooks: the store at its default path, Log::write and the
    // "diagnose" marker, the status card applied to `store` at the wall-clock
    // time, `sheetShows` for the open flag and `ripple` for the orb (absent:
    // rippleNothingUntilTheOrbExists).
    [[nodiscard]] static NotificationPoll::Hooks standardHooks(WidgetStore& store,
                                                               std::function<bool(const std::string& app)> sheetShows,
                                                               std::function<void(double seconds)> ripple = {});

    NotificationReader(Bubble& bubble, NotificationPoll::Hooks hooks, QObject* parent = nullptr);

    // Starts polling unless it runs already or no app is watched: polls once at
    // once, then every 2.0 s. Answers whether it runs afterwards.
    bool startIfNeeded();
    [[nodiscard]] bool isRunning() const { return m_timer.isActive(); }

    // One pass at the wall-clock time (the timer's action).
    void pollNow();

    [[nodiscard]] const NotificationPoll& poll() const { return m_poll; }
    [[nodiscard]] const QTimer& timer() const { return m_timer; }

    // The ripple the poll asks for while there is no orb to show it.
    static void rippleNothingUntilTheOrbExists(double seconds);

private:
    Bubble& m_bubble;
    NotificationPoll m_poll;
    QTimer m_timer;
};
