#pragma once

#include "app/orb/AbsentFileWatch.h"
#include "core/notifications/NotificationPoll.h"
#include "core/notifications/RecordingState.h"
#include "core/support/ThreadChecker.h"
#include "app/time/Timer.h"

#include <functional>
#include <memory>
#include <string>

class Bubble;
class TimeSource;
class WidgetStore;

// The notification reader of the orb controller: owns the poll and its
// repeating 2.0 s timer (coarse, so it may fire up to 5 % late or early, the
// counterpart of a 0.5 s tolerance). The reader starts once per run, the first
// time startIfNeeded() finds a watched app, and runs until the process ends; its
// timer rests only while it waits for a missing store file (below).
// Each pass reads the wall clock (seconds since 1970) of the injected TimeSource.
//
// The store is read only while something records into it (`recording`): a store left
// by an earlier run is not current, so until recording starts the reader waits, and
// when recording has failed it posts the "notifications-access" card naming why. The
// card goes up at most once per run, whether the reader or its poll posts it.
//
// A store file that is not there is tried once (its failure logged and carded as any
// other); then the timer stops and the reader waits for the file to appear (an inotify
// watch on the nearest folder of its way), and polls again, every 2.0 s, from the moment
// it does. Where no watch can be made, it keeps trying every 2.0 s.
//
// Main thread only (checked in debug builds); lives as long as the orb controller.
class NotificationReader final {
public:
    static constexpr double kIntervalSeconds = 2.0;

    // The standard hooks: the store at its default path, Log::write and the
    // "diagnose" marker, the status card applied to `store` at `time`'s wall
    // clock, `sheetShows` for the open flag and `ripple` for the orb (absent:
    // rippleNothingUntilTheOrbExists). `store` and `time` outlive the hooks.
    [[nodiscard]] static NotificationPoll::Hooks standardHooks(WidgetStore& store, TimeSource& time,
                                                               std::function<bool(const std::string& app)> sheetShows,
                                                               std::function<void(double seconds)> ripple = {});

    // `bubble` and `time` outlive the reader. `recording` answers whether the
    // desktop's notifications are recorded into the store; absent: always. `storeFile`
    // is the file the reader waits for while it is not there; empty: the default
    // store's when `hooks` make none of their own, else none (every pass tries).
    NotificationReader(Bubble& bubble, TimeSource& time, NotificationPoll::Hooks hooks,
                       std::function<RecordingState()> recording = {}, std::string storeFile = {});
    NotificationReader(const NotificationReader&) = delete;
    NotificationReader& operator=(const NotificationReader&) = delete;

    // Starts polling unless it runs already, no app is watched or nothing records:
    // polls once at once, then every 2.0 s. Answers whether it runs afterwards. Call
    // again when the recording's state changes.
    bool startIfNeeded();
    // Started: polling, or waiting for the store file to appear.
    [[nodiscard]] bool isRunning() const { return m_started; }
    [[nodiscard]] bool isWaitingForStore() const { return m_storeWatch.isWaiting(); }
    // The folder watched for the store file while it waits (empty otherwise).
    [[nodiscard]] const std::string& watchedFolder() const { return m_storeWatch.watchedFolder(); }

    // One pass at the wall-clock time (the timer's action), or the start of the wait
    // for a store file that is not there.
    void pollNow();

    [[nodiscard]] const NotificationPoll& poll() const { return m_poll; }
    [[nodiscard]] const Timer& timer() const { return *m_timer; }

    // The ripple the poll asks for while there is no orb to show it.
    static void rippleNothingUntilTheOrbExists(double seconds);

private:
    [[nodiscard]] NotificationPoll::Hooks withOneCard(NotificationPoll::Hooks hooks);
    // Stops the timer while the store file is awaited; false where it cannot be.
    [[nodiscard]] bool waitForStore();
    // The store file appeared (or the watch gave up): polling goes on from now.
    void storeMayBeThere();

    Bubble& m_bubble;
    TimeSource& m_time;
    std::function<RecordingState()> m_recording;
    std::function<void(const Command&)> m_apply;
    bool m_reportedAccess = false;
    bool m_started = false;
    // The last pass found the store file missing (and tried it): the next ones wait.
    bool m_triedMissingStore = false;
    // Before the poll, which takes the hooks it is made from.
    AbsentFileWatch m_storeWatch;
    NotificationPoll m_poll;
    std::unique_ptr<Timer> m_timer;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
