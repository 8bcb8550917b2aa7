#include "app/layers/FrameClock.h"

#include "app/time/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct FrameClock::Subscription::State {
    struct Entry {
        std::function<void(double)> onFrame;
        double minInterval = 0;
        double last = -INFINITY;
    };
    TimeSource* time = nullptr;
    std::unique_ptr<Timer> timer;
    std::map<std::uint64_t, Entry> entries;
    std::uint64_t nextId = 1;
    double interval = FrameClock::kInterval;

    void remove(std::uint64_t id)
    {
        entries.erase(id);
        retime();
    }

    // Ticks only as often as the most frequent subscriber takes them: cards alone, which
    // take every other tick, wake the app half as often.
    void retime()
    {
        if (!timer)
            return;
        if (entries.empty()) {
            timer->stop();
            return;
        }
        double shortest = INFINITY;
        for (const auto& [id, entry] : entries)
            shortest = std::min(shortest, std::max(0.0, entry.minInterval));
        // The whole number of ticks that subscriber would wait anyway (see tick()).
        const double ticks = std::isfinite(shortest) ? std::max(1.0, std::ceil((shortest - interval / 2) / interval - 1e-9)) : 1.0;
        const double period = ticks * interval;
        if (!timer->isActive() || timer->interval() != period)
            timer->start(period, Timer::Repeat::Forever);
    }

    void tick()
    {
        const double now = time->mediaTime();
        std::vector<std::uint64_t> ids;
        ids.reserve(entries.size());
        for (const auto& [id, entry] : entries)
            ids.push_back(id);
        for (const auto id : ids) {
            const auto it = entries.find(id);
            if (it == entries.end())
                continue;
            if (it->second.minInterval > 0 && now - it->second.last < it->second.minInterval - interval / 2)
                continue;
            it->second.last = now;
            // Copy: the callback may end its own subscription.
            const auto onFrame = it->second.onFrame;
            if (onFrame)
                onFrame(now);
        }
    }
};

FrameClock::FrameClock(TimeSource& time, double interval)
    : m_state(std::make_shared<Subscription::State>())
    , m_interval(interval > 0 && std::isfinite(interval) ? interval : kInterval)
{
    m_state->time = &time;
    m_state->interval = m_interval;
    m_state->timer = time.makeTimer(Timer::Precision::Precise, Timer::Mode::Common);
    std::weak_ptr<Subscription::State> weak = m_state;
    m_state->timer->onFire = [weak] {
        if (const auto state = weak.lock())
            state->tick();
    };
}

FrameClock::~FrameClock()
{
    m_state->entries.clear();
    m_state->timer.reset();
}

FrameClock::Subscription FrameClock::subscribe(std::function<void(double now)> onFrame, double minInterval)
{
    const auto id = m_state->nextId++;
    m_state->entries.emplace(id, Subscription::State::Entry{std::move(onFrame), minInterval, -INFINITY});
    m_state->retime();
    return Subscription(m_state, id);
}

bool FrameClock::isRunning() const
{
    return m_state->timer && m_state->timer->isActive();
}

std::size_t FrameClock::subscriberCount() const
{
    return m_state->entries.size();
}

FrameClock::Subscription::Subscription(Subscription&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_state.reset();
    other.m_id = 0;
}

FrameClock::Subscription& FrameClock::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_state.reset();
        other.m_id = 0;
    }
    return *this;
}

void FrameClock::Subscription::reset()
{
    if (const auto state = m_state.lock())
        state->remove(m_id);
    m_state.reset();
    m_id = 0;
}

bool FrameClock::Subscription::isActive() const
{
    const auto state = m_state.lock();
    return state && state->entries.count(m_id) > 0;
}
