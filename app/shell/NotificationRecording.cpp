#include "app/shell/NotificationRecording.h"

#include "core/support/Log.h"
#include "app/panels/AppResolver.h"
#include "app/panels/DesktopApps.h"
#include "app/time/TimeSource.h"

#include <sys/stat.h>
#include <unistd.h>

NotificationRecorder::Catalogue NotificationRecording::systemCatalogue()
{
    NotificationRecorder::Catalogue catalogue;
    catalogue.exists = [](const std::string& id) { return DesktopApps::exists(id); };
    catalogue.idForName = [](const std::string& name) { return DesktopApps::idForName(name); };
    catalogue.scopeApps = [](const std::string& cgroup) { return AppResolver::scopeCandidates(cgroup); };
    catalogue.generation = [] { return DesktopApps::generation(); };
    return catalogue;
}

NotificationRecording::NotificationRecording(Bubble& bubble, TimeSource& time, std::string address,
                                             std::string storePath, NotificationRecorder::Catalogue catalogue)
    : m_time(time)
    , m_writer(std::move(storePath), [](const std::string& line) { Log::write(line); })
    , m_recorder(bubble, m_writer, catalogue)
    , m_retry(time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common))
    , m_monitor(std::make_unique<DBusNotificationMonitor>(std::move(address)))
{
    m_retry->onFire = [this] {
        (void)m_writer.flush(m_time.wallTime());
        retryIfWaiting();
    };
    DesktopApps::followChanges();
    m_watched->set(bubble.watched());
    m_watchedChanged = bubble.watchedChanged.connect([watched = m_watched](const std::vector<WatchedApp>& apps) {
        watched->set(apps);
    });
    m_monitor->setFilter({std::move(catalogue),
                          [watched = m_watched](const std::string& app) { return watched->contains(app); }});
    m_monitor->start([this](const std::vector<DBusNotificationMonitor::Event>& batch) { take(batch); },
                     [this](const std::optional<std::string>& problem) { monitorStarted(problem); });
}

void NotificationRecording::monitorStarted(const std::optional<std::string>& problem)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_starting = false;
    if (problem) {
        Log::write("notifications from the desktop are not recorded: " + *problem);
        // A store left by an earlier run would read as current; none is, so none stays.
        struct stat info {};
        if (::lstat(m_writer.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            for (const char* suffix : {"", "-wal", "-shm"})
                ::unlink((m_writer.path() + suffix).c_str());
        }
    } else {
        m_recording = m_writer.open(m_time.wallTime());
    }
    started.emit(m_recording);
}

void NotificationRecording::take(const std::vector<DBusNotificationMonitor::Event>& batch)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.wallTime();
    for (const auto& event : batch) {
        if (const auto* notification = std::get_if<DesktopNotification>(&event))
            (void)m_recorder.take(*notification, now);
        else
            m_recorder.take(std::get<DesktopNotificationReply>(event));
    }
    // One write for the whole batch.
    if (m_writer.waiting() > 0)
        (void)m_writer.flush(now);
    retryIfWaiting();
}

void NotificationRecording::retryIfWaiting()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_writer.waiting() == 0)
        m_retry->stop();
    else if (!m_retry->isActive())
        m_retry->start(kRetrySeconds);
}
