#pragma once

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationRecorder.h"
#include "core/notifications/NotificationStoreWriter.h"
#include "core/notifications/WatchedAppsSnapshot.h"
#include "app/platform/DBusNotificationMonitor.h"
#include "app/time/Timer.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <memory>
#include <string>
#include <vector>

class TimeSource;

// The desktop's notifications, recorded into the store that the notification poll
// reads: the session bus's monitor names each notification's app with the desktop's
// catalogue (GIO's desktop entries, the systemd scope rules of the drop) and drops
// those of apps that are not watched on its own thread; the recorder queues the rest
// and the store gets one write per batch the monitor hands over.
//
// The monitor starts off the main thread; `started` then tells whether it records.
// Without a session bus, where it does not answer or refuses a monitor, it logs one
// line, leaves no store file (a stale one from an earlier run goes), and records
// nothing: the poll then reports the store it cannot read. Records that cannot be
// written yet (the store's path taken by a folder, a full disk) are tried again every
// kRetrySeconds until they are. Main thread only.
class NotificationRecording final {
public:
    // `address` empty: the session bus of the environment. Tests name their own bus,
    // store and catalogue.
    NotificationRecording(Bubble& bubble, TimeSource& time, std::string address = {},
                          std::string storePath = NotificationStoreWriter::defaultPath(),
                          NotificationRecorder::Catalogue catalogue = systemCatalogue());

    static constexpr double kRetrySeconds = 2;

    [[nodiscard]] bool isStarting() const { return m_starting; }
    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] NotificationStoreWriter& writer() { return m_writer; }

    // Once, when the monitor's start is over: whether notifications are recorded.
    Signal<bool> started;

    // The desktop's own catalogue of apps, for the recorder; safe on any thread.
    [[nodiscard]] static NotificationRecorder::Catalogue systemCatalogue();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void monitorStarted(const std::optional<std::string>& problem);
    void take(const std::vector<DBusNotificationMonitor::Event>& batch);
    void retryIfWaiting();

    TimeSource& m_time;
    NotificationStoreWriter m_writer;
    NotificationRecorder m_recorder;
    std::shared_ptr<WatchedAppsSnapshot> m_watched = std::make_shared<WatchedAppsSnapshot>();
    bool m_starting = true;
    bool m_recording = false;
    std::unique_ptr<Timer> m_retry;
    // Its thread goes before the recorder it hands notifications to.
    std::unique_ptr<DBusNotificationMonitor> m_monitor;
    Connection m_watchedChanged;
};
