#include "app/orb/NotificationReader.h"

#include "core/notifications/Bubble.h"
#include "core/support/Log.h"
#include "core/widgets/WidgetStore.h"

#include <chrono>

namespace {

double wallClock()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

NotificationPoll::Hooks NotificationReader::standardHooks(WidgetStore& store,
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
            [&store](const Command& command) { (void)store.apply(command, wallClock()); }};
}

NotificationReader::NotificationReader(Bubble& bubble, NotificationPoll::Hooks hooks, QObject* parent)
    : QObject(parent), m_bubble(bubble), m_poll(bubble, std::move(hooks))
{
    m_timer.setInterval(kIntervalMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NotificationReader::pollNow);
}

bool NotificationReader::startIfNeeded()
{
    if (m_timer.isActive() || m_bubble.watched().empty())
        return m_timer.isActive();
    m_timer.start();
    pollNow();
    return true;
}

void NotificationReader::pollNow()
{
    m_poll.poll(wallClock());
}

void NotificationReader::rippleNothingUntilTheOrbExists(double)
{
}
