#include "app/shell/NotificationRecording.h"

#include "core/support/Log.h"
#include "app/panels/AppResolver.h"
#include "app/panels/DesktopApps.h"
#include "app/time/TimeSource.h"

#include <string_view>

#include <sys/stat.h>

NotificationRecorder::Catalogue NotificationRecording::systemCatalogue()
{
    NotificationRecorder::Catalogue catalogue;
    catalogue.exists = [](const std::string& id) { return DesktopApps::exists(id); };
    catalogue.idForName = [](const std::string& name) { return DesktopApps::idForName(name); };
    catalogue.scopeApps = [](const std::string& cgroup) { return AppResolver::scopeCandidates(cgroup); };
    catalogue.generation = [] { return DesktopApps::generation(); };
    return catalogue;
}

namespace {

// Whether a bus may listen at the address: none when there is no address, or when it
// names a socket file that is not there (a session's address left over after it ended).
bool hasBus(const std::string& address)
{
    if (address.empty())
        return false;
    constexpr std::string_view kPath = "unix:path=";
    if (!address.starts_with(kPath) || address.find_first_of(",;") != std::string::npos)
        return true;
    struct stat info {};
    return ::stat(address.c_str() + kPath.size(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

NotificationRecording::NotificationRecording(Bubble& bubble, TimeSource& time, std::string address,
                                             std::string storePath, NotificationRecorder::Catalogue catalogue)
    : m_time(time)
    , m_writer(std::move(storePath), [](const std::string& line) { Log::write(line); })
    , m_recorder(bubble, m_writer, catalogue)
    , m_catalogue(std::move(catalogue))
    , m_address(std::move(address))
    , m_retry(time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common))
    , m_appsChange(DesktopApps::followChanges())
{
    m_retry->onFire = [this] {
        (void)m_writer.flush(m_time.wallTime());
        retryIfWaiting();
    };
    m_watched->set(bubble.watched());
    m_watchedChanged = bubble.watchedChanged.connect([watched = m_watched](const std::vector<WatchedApp>& apps) {
        watched->set(apps);
    });
    startMonitor();
}

void NotificationRecording::startMonitor()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_monitor = std::make_unique<DBusNotificationMonitor>(m_address);
    m_monitor->setFilter({m_catalogue, [watched = m_watched](const std::string& app) { return watched->contains(app); }});
    publish(RecordingState());
    m_monitor->start([this](const std::vector<DBusNotificationMonitor::Event>& batch) { take(batch); },
                     [this](const std::optional<std::string>& problem) { answered(problem); });
}

void NotificationRecording::answered(const std::optional<std::string>& problem)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!problem) {
        // A store that cannot be opened yet is the writer's to log and try again.
        (void)m_writer.open(m_time.wallTime());
        publish(RecordingState::recording());
        return;
    }
    // Nothing to reach at all, or a bus that answered no: the remedies differ.
    publish(hasBus(m_address.empty() ? DBusNotificationMonitor::sessionAddress() : m_address)
                ? RecordingState::busRefused(*problem)
                : RecordingState::noSessionBus());
    // What was recorded before stays: the store is kept, and the reader waits for recording.
    Log::write("notifications from the desktop are not recorded: " + m_state.explanation());
}

void NotificationRecording::retry()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_state.hasFailed())
        return;
    startMonitor();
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

void NotificationRecording::publish(RecordingState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    stateChanged.emit(m_state);
}

void NotificationRecording::retryIfWaiting()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_writer.waiting() == 0)
        m_retry->stop();
    else if (!m_retry->isActive())
        m_retry->start(kRetrySeconds);
}
