#pragma once

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationRecorder.h"
#include "core/notifications/NotificationStoreWriter.h"
#include "core/notifications/RecordingState.h"
#include "core/notifications/WatchedAppsSnapshot.h"
#include "app/panels/AppChangeWatch.h"
#include "app/platform/DBusNotificationMonitor.h"
#include "app/time/Timer.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TimeSource;

// The desktop's notifications, recorded into the store that the notification poll
// reads: the session bus's monitor names each notification's app with the desktop's
// catalogue (GIO's desktop entries, the systemd scope rules of the drop) and drops
// those of apps that are not watched on its own thread; the recorder queues the rest
// and the store gets one write per batch the monitor hands over.
//
// The monitor starts off the main thread. Its state says whether it records and, when
// not, why (no session bus, or the bus refused or did not answer the monitor); it
// starts as `starting` and is published once the monitor's start has answered.
// Without a monitor it logs one line naming the cause and the remedy and records
// nothing; the store file stays as it is (what was recorded is kept; the reader does
// not poll it meanwhile). retry() makes a new monitor, for a bus that has come up
// since. Records that cannot be written yet (the store's path taken by a folder, a
// full disk) are tried again every kRetrySeconds until they are. Main thread only.
class NotificationRecording final {
public:
    // `address` empty: the session bus of the environment. Tests name their own bus,
    // store and catalogue.
    NotificationRecording(Bubble& bubble, TimeSource& time, std::string address = {},
                          std::string storePath = NotificationStoreWriter::defaultPath(),
                          NotificationRecorder::Catalogue catalogue = systemCatalogue());

    static constexpr double kRetrySeconds = 2;

    [[nodiscard]] const RecordingState& state() const { return m_state; }
    [[nodiscard]] bool isStarting() const { return m_state.phase == RecordingState::Phase::starting; }
    [[nodiscard]] bool isRecording() const { return m_state.isRecording(); }
    [[nodiscard]] NotificationStoreWriter& writer() { return m_writer; }

    // A new monitor on the same bus, unless one records already or has not answered yet.
    void retry();

    // Every change of state(), with the new state. A listener must not destroy the
    // recording from inside the call.
    Signal<const RecordingState&> stateChanged;

    // The desktop's own catalogue of apps, for the recorder; safe on any thread.
    [[nodiscard]] static NotificationRecorder::Catalogue systemCatalogue();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void startMonitor();
    // The monitor's start answered: nothing when it records, else why not.
    void answered(const std::optional<std::string>& problem);
    void take(const std::vector<DBusNotificationMonitor::Event>& batch);
    void retryIfWaiting();
    void publish(RecordingState state);

    TimeSource& m_time;
    NotificationStoreWriter m_writer;
    NotificationRecorder m_recorder;
    NotificationRecorder::Catalogue m_catalogue;
    std::string m_address;
    RecordingState m_state;
    std::shared_ptr<WatchedAppsSnapshot> m_watched = std::make_shared<WatchedAppsSnapshot>();
    std::unique_ptr<Timer> m_retry;
    // The apps a notification names are looked up in an index that this keeps current.
    std::unique_ptr<AppChangeWatch> m_appsChange;
    // Its thread goes before the recorder it hands notifications to. A monitor whose
    // start failed stays until retry() makes the next one: it is never destroyed from
    // inside its own answer.
    std::unique_ptr<DBusNotificationMonitor> m_monitor;
    Connection m_watchedChanged;
};
