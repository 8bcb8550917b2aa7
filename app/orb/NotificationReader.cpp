/*
 * Polls the notification store on a timer once an app is watched and recording is under way, and
 * trades the timer for a file watch while the store file is missing. startIfNeeded opens the gate,
 * pollNow runs each pass, waitForStore stops the timer and storeMayBeThere starts it again. Cards
 * from the poll and from a failed recording share one flag, so the first of them uses it up.
 */
#include "app/orb/NotificationReader.h"

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationDatabase.h"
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

namespace {

std::string storeFileOf(const NotificationPoll::Hooks& hooks, std::string storeFile)
{
    // Hooks that make their own store may read another file, so the path stays empty and pollNow
    // then never counts the store as missing.
    if (storeFile.empty() && !hooks.makeStore)
        return NotificationDatabase::defaultPath();
    return storeFile;
}

} // namespace

NotificationReader::NotificationReader(Bubble& bubble, TimeSource& time, NotificationPoll::Hooks hooks,
                                       std::function<RecordingState()> recording, std::string storeFile)
    : m_bubble(bubble)
    , m_time(time)
    , m_recording(std::move(recording))
    , m_storeWatch(storeFileOf(hooks, std::move(storeFile)))
    , m_poll(bubble, withOneCard(std::move(hooks)))
    , m_timer(time.makeTimer(Timer::Precision::Coarse))
{
    m_timer->onFire = [this] { pollNow(); };
}

// Runs while the constructor is still initialising members: m_apply and m_reportedAccess must stay
// declared before m_poll, or their own initialisation would undo what is set here.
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
    if (m_started || m_bubble.watched().empty())
        return m_started;
    if (m_recording) {
        const RecordingState state = m_recording();
        // This card goes straight to m_apply, past the wrapper made in withOneCard, so the flag
        // has to be set by hand.
        if (state.hasFailed() && !m_reportedAccess) {
            m_reportedAccess = true;
            if (m_apply)
                m_apply(Command::post(NotificationPoll::statusCard(state)));
        }
        // m_started is still false here, so a later call asks for the recording state again.
        if (!state.isRecording())
            return false;
    }
    m_started = true;
    // The timer starts before the first pass because that pass may stop it to wait for the file;
    // the other way round it would keep running during the wait.
    m_timer->start(kIntervalSeconds);
    pollNow();
    return true;
}

void NotificationReader::pollNow()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_storeWatch.isWaiting())
        return;
    // Only a pass without a reader opens the file. The first that finds it missing fails
    // as it always did (its line, the card); from then on the reader waits for the file
    // where it can, and tries every pass where it cannot.
    const bool missing = !m_poll.hasReader() && !m_storeWatch.path().empty()
        && !AbsentFileWatch::isPresent(m_storeWatch.path());
    // Reached with the mark set when the wait ended but the file is still not there: it waits
    // again without a second failing poll.
    if (missing && m_triedMissingStore && waitForStore())
        return;
    m_triedMissingStore = missing;
    m_poll.poll(m_time.wallTime());
    // The wait begins only after the poll, so the failure has been reported before the timer
    // rests.
    if (missing)
        (void)waitForStore();
}

bool NotificationReader::waitForStore()
{
    if (!m_storeWatch.wait([this] { storeMayBeThere(); }))
        return false;
    m_timer->stop();
    return true;
}

void NotificationReader::storeMayBeThere()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_timer->start(kIntervalSeconds);
    pollNow();
}

void NotificationReader::rippleNothingUntilTheOrbExists(double)
{
}
