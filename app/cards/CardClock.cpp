/*
 * Shares one repeating timer among the subscribers: the first subscribe starts it and the last
 * unsubscribe stops it. Each firing reads the media time once and passes that value on, so the
 * cards moved in one tick agree on the instant they draw.
 */
#include "app/cards/CardClock.h"

#include <vector>

CardClock::CardClock(TimeSource& time)
    : m_time(time)
    , m_timer(time.makeTimer(Timer::Precision::Precise))
{
    m_timer->onFire = [this] { tick(); };
}

CardClock::~CardClock() = default;

CardClock::Token CardClock::subscribe(std::function<void(double)> onTick)
{
    const Token token = m_next++;
    m_subscribers.emplace(token, std::move(onTick));
    if (!m_timer->isActive())
        m_timer->start(kInterval);
    return token;
}

void CardClock::unsubscribe(Token token)
{
    m_subscribers.erase(token);
    if (m_subscribers.empty())
        m_timer->stop();
}

bool CardClock::isRunning() const
{
    return m_timer->isActive();
}

void CardClock::tick()
{
    const double now = m_time.mediaTime();
    // Tokens are copied out because a callback may erase the entry being visited, which would
    // invalidate a loop over the map itself.
    std::vector<Token> tokens;
    tokens.reserve(m_subscribers.size());
    for (const auto& [token, _] : m_subscribers)
        tokens.push_back(token);
    for (Token token : tokens) {
        // A subscriber may have left during an earlier one's tick.
        const auto it = m_subscribers.find(token);
        if (it == m_subscribers.end())
            continue;
        // Held by copy: the subscriber may unsubscribe itself while it runs.
        const auto onTick = it->second;
        onTick(now);
    }
}
