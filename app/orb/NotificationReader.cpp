#include "app/orb/NotificationReader.h"

#include "core/notifications/Bubble.h"
#include "core/support/Log.h"
#include "core/widgets/WidgetStore.h"
#include "app/time/TimeSource.h"

NotificationPoll::Hooks NotificationReader::standardHooks(WidgetStore& store, TimeSource& time,
                                                          std::function<bool(const std::string& app)> sheetShows,
                                                          std::function<void(double seconds)> ripple)
{
    if (!ripple)
        ripple = &NotificationReader::rippleNothingUntilTheOrbExists;
    return {{}, // the store at its default path
            [](const std::string& line) { Log::write(line); },
            [] { return Log::isDiagnosing(); },
            std::move(sheetShows),
            std::move(ripple),
            [&store, &time](const Command& command) {
                if (const auto answer = store.apply(command, time.wallTime()); !answer)
                    Log::diagnose("a notifications card was refused: " + answer.error().message);
            }};
}

NotificationReader::NotificationReader(Bubble& bubble, TimeSource& time, NotificationPoll::Hooks hooks,
                                       std::function<RecordingState()> recording)
    : m_bubble(bubble)
    , m_time(time)
    , m_recording(std::move(recording))
    , m_poll(bubble, withOneCard(std::move(hooks)))
    , m_timer(time.makeTimer(Timer::Precision::Coarse))
{
    m_timer->onFire = [this] { pollNow(); };
}

NotificationPoll::Hooks NotificationReader::withOneCard(NotificationPoll::Hooks hooks)
{
    // The poll's card and the recording's share the one card of the run.
    m_apply = std::move(hooks.apply);
    hooks.apply = [this](const Command& command) {
        if (m_reportedAccess)
            return;
        m_reportedAccess = true;
        if (m_apply)
            m_apply(command);
    };
    return hooks;
}

bool NotificationReader::startIfNeeded()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_timer->isActive() || m_bubble.watched().empty())
        return m_timer->isActive();
    if (m_recording) {
        const RecordingState state = m_recording();
        if (state.hasFailed() && !m_reportedAccess) {
            m_reportedAccess = true;
            if (m_apply)
                m_apply(Command::post(NotificationPoll::statusCard(state)));
        }
        if (!state.isRecording())
            return false;
    }
    m_timer->start(kIntervalSeconds);
    pollNow();
    return true;
}

void NotificationReader::pollNow()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_poll.poll(m_time.wallTime());
}

void NotificationReader::rippleNothingUntilTheOrbExists(double)
{
}
