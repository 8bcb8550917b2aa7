#pragma once

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationRecorder.h"
#include "core/notifications/NotificationStoreWriter.h"
#include "app/platform/DBusNotificationMonitor.h"
#include "app/time/Timer.h"
#include "core/support/ThreadChecker.h"

#include <memory>
#include <string>

class TimeSource;

// The desktop's notifications, recorded into the store that the notification poll
// reads: the session bus's monitor hands each notification to the recorder, which
// names its app with the desktop's catalogue (GIO's desktop entries, the systemd
// scope rules of the drop) and writes those of watched apps to the store file.
//
// Without a session bus, or where the bus refuses a monitor, it logs one line,
// leaves no store file (a stale one from an earlier run goes), and records nothing:
// the poll then reports the store it cannot read. Records that cannot be written yet
// (the store's path taken by a folder, a full disk) are tried again every kRetrySeconds
// until they are. Main thread only.
class NotificationRecording final {
public:
    // `address` empty: the session bus of the environment. Tests name their own bus,
    // store and catalogue.
    NotificationRecording(const Bubble& bubble, TimeSource& time, std::string address = {},
                          std::string storePath = NotificationStoreWriter::defaultPath(),
                          NotificationRecorder::Catalogue catalogue = systemCatalogue());

    static constexpr double kRetrySeconds = 2;

    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] NotificationStoreWriter& writer() { return m_writer; }

    // The desktop's own catalogue of apps, for the recorder.
    [[nodiscard]] static NotificationRecorder::Catalogue systemCatalogue();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void retryIfWaiting();

    TimeSource& m_time;
    NotificationStoreWriter m_writer;
    NotificationRecorder m_recorder;
    bool m_recording = false;
    std::unique_ptr<Timer> m_retry;
    // Last: its thread goes before the recorder it hands notifications to.
    std::unique_ptr<DBusNotificationMonitor> m_monitor;
};
