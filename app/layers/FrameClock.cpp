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

    // Ticks skipped while every subscriber waits out its minimum interval.
    bool sleeping = false;

    void remove(std::uint64_t id)
    {
        entries.erase(id);
        if (entries.empty() && timer) {
            timer->stop();
            sleeping = false;
        }
    }

    // Back to a tick every interval (a new subscriber's first call comes with the next one).
    void wakeUp()
    {
        if (!timer || (timer->isActive() && !sleeping))
            return;
        sleeping = false;
        timer->start(interval, Timer::Repeat::Forever);
    }

    // After a tick at `now`: when no subscriber wants any of the next few ticks (only slow
    // ones subscribe, like the orb's rest loop), the timer sleeps through them instead of
    // waking the process for nothing; the ticks that do fire keep to the same grid.
    void planNext(double now)
    {
        if (!timer || entries.empty())
            return;
        double skip = INFINITY;
        for (const auto& [id, entry] : entries) {
            if (!(entry.minInterval > interval)) {
                skip = 1;
                break;
            }
            const double due = dueTime(entry);
            skip = std::min(skip, std::max(1.0, std::ceil((due - now) / interval - 1e-9)));
        }
        if (skip > 1) {
            sleeping = true;
            timer->start(skip * interval, Timer::Repeat::Once);
        } else if (sleeping || !timer->isActive()) {
            sleeping = false;
            timer->start(interval, Timer::Repeat::Forever);
        }
    }

    // When the entry next wants a call: the first tick from then on takes it.
    [[nodiscard]] double dueTime(const Entry& entry) const
    {
        return entry.minInterval > 0 ? entry.last + entry.minInterval - interval / 2 : -INFINITY;
    }

    void tick()
    {
        const double now = time->mediaTime();
        std::vector<std::uint64_t> ids;
        ids.reserve(entries.size());
        // Someone is called on this tick, and nobody called now wants the next tick too.
        bool anyDue = false;
        bool nextTickWakes = false;
        for (const auto& [id, entry] : entries) {
            ids.push_back(id);
            if (now >= dueTime(entry)) {
                anyDue = true;
                nextTickWakes = nextTickWakes || entry.minInterval <= interval * 1.5;
            }
        }
        const bool shareThisTick = anyDue && !nextTickWakes;
        for (const auto id : ids) {
            const auto it = entries.find(id);
            if (it == entries.end())
                continue;
            const double due = dueTime(it->second);
            if (now >= due) {
                it->second.last = now;
            } else if (shareThisTick && due - now <= interval) {
                // Due on the next tick, which would wake the process for it alone, while
                // this one wakes it anyway: called now, one tick early, so slow subscribers
                // (the orb's rest frames beside cards at 30 Hz, cards that started on
                // other ticks) share wake-ups. Its rate is kept: the next call is counted
                // from the tick it was due on.
                it->second.last = now + interval;
            } else {
                continue;
            }
            // Copy: the callback may end its own subscription.
            const auto onFrame = it->second.onFrame;
            if (onFrame)
                onFrame(now);
        }
        planNext(now);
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
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto id = m_state->nextId++;
    m_state->entries.emplace(id, Subscription::State::Entry{std::move(onFrame), minInterval, -INFINITY});
    m_state->wakeUp();
    return Subscription(m_state, id);
}

bool FrameClock::isRunning() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_state->timer && m_state->timer->isActive();
}

std::size_t FrameClock::subscriberCount() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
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
