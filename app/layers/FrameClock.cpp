#include "app/layers/FrameClock.h"

#include "app/time/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Times closer than this are the same tick (a fake clock's sums of intervals drift by less).
constexpr double kSameTime = 1e-9;

} // namespace

struct FrameClock::Subscription::State {
    struct Entry {
        std::function<void(double)> onFrame;
        double minInterval = 0;
        double last = -INFINITY;
        double skipUntil = -INFINITY; // no calls on ticks before this
    };
    TimeSource* time = nullptr;
    std::unique_ptr<Timer> timer;
    std::map<std::uint64_t, Entry> entries;
    std::uint64_t nextId = 1;
    double interval = FrameClock::kInterval;

    // Ticks skipped while every subscriber waits out its minimum interval.
    bool sleeping = false;
    // When the timer last fired, and while it sleeps, when it fires next.
    double lastTick = -INFINITY;
    double nextTick = INFINITY;

    void remove(std::uint64_t id)
    {
        entries.erase(id);
        if (entries.empty() && timer) {
            timer->stop();
            sleeping = false;
            nextTick = INFINITY;
        }
    }

    // Back to a tick every interval (a new subscriber's first call comes with the next one).
    void wakeUp()
    {
        if (!timer || (timer->isActive() && !sleeping))
            return;
        sleeping = false;
        nextTick = INFINITY;
        timer->start(interval, Timer::Repeat::Forever);
    }

    // After a tick at `now`: when no subscriber wants any of the next few ticks (only slow
    // ones subscribe, like the orb's rest loop, or they skip), the timer sleeps through them
    // instead of waking the process for nothing; the ticks that do fire keep to the same grid.
    void planNext(double now)
    {
        if (!timer || entries.empty())
            return;
        double skip = INFINITY;
        for (const auto& [id, entry] : entries) {
            skip = std::min(skip, ticksToCall(entry, now));
            if (skip <= 1)
                break;
        }
        if (skip > 1) {
            sleeping = true;
            nextTick = now + skip * interval;
            timer->start(skip * interval, Timer::Repeat::Once);
        } else if (sleeping || !timer->isActive()) {
            sleeping = false;
            nextTick = INFINITY;
            timer->start(interval, Timer::Repeat::Forever);
        }
    }

    // When the entry next wants a call: the first tick from then on takes it.
    [[nodiscard]] double dueTime(const Entry& entry) const
    {
        return entry.minInterval > 0 ? entry.last + entry.minInterval - interval / 2 : -INFINITY;
    }

    [[nodiscard]] static bool before(double tick, double time) { return tick < time - kSameTime; }

    // The ticks from one call of the entry to the next when it takes every one it is due.
    [[nodiscard]] double stride(const Entry& entry) const
    {
        if (!(entry.minInterval > 0))
            return 1;
        return std::clamp(std::ceil((entry.minInterval - interval / 2) / interval - 1e-9), 1.0, 1e6);
    }

    // How many ticks after the tick at `now` the entry is next called: the first one it is due
    // on, or while it skips, the first of its own ticks from the skip's end on.
    [[nodiscard]] double ticksToCall(const Entry& entry, double now) const
    {
        double ticks = std::max(1.0, std::ceil((dueTime(entry) - now) / interval - 1e-9));
        const double at = now + ticks * interval;
        if (before(at, entry.skipUntil)) {
            const double step = stride(entry);
            ticks += step * std::ceil((entry.skipUntil - kSameTime - at) / (step * interval));
        }
        return std::min(ticks, 1e9);
    }

    // An entry that skipped ticks the timer slept through counts them as taken: its last call
    // moves to the latest of its own ticks up to `now` that came before the skip's end.
    void catchUp(Entry& entry, double now) const
    {
        if (entry.skipUntil == -INFINITY || !std::isfinite(entry.last) || now < dueTime(entry))
            return;
        const double step = stride(entry) * interval;
        const double passed = std::floor((now - entry.last) / step + 0.25);
        const double beforeEnd = std::ceil((entry.skipUntil - kSameTime - entry.last) / step) - 1;
        const double taken = std::min(passed, beforeEnd);
        if (taken >= 1)
            entry.last += taken * step;
    }

    // A new subscriber of a rate others take already is called on their ticks from the start
    // (its first call one tick later at most), so that cards share wake-ups even while the
    // others skip ticks and cannot be joined one tick early.
    void fallIn(Entry& entry) const
    {
        if (!(entry.minInterval > interval) || !timer || !timer->isActive())
            return;
        const double now = time->mediaTime();
        for (const auto& [id, other] : entries) {
            if (other.minInterval != entry.minInterval || !std::isfinite(other.last))
                continue;
            // The latest of the other's own ticks up to now, counted along its grid.
            const double step = stride(other) * interval;
            entry.last = other.last + std::max(0.0, std::floor((now - other.last) / step + 1e-6)) * step;
            return;
        }
    }

    void setSkip(std::uint64_t id, double until)
    {
        const auto it = entries.find(id);
        if (it == entries.end())
            return;
        Entry& entry = it->second;
        const double was = entry.skipUntil;
        entry.skipUntil = std::isnan(until) ? -INFINITY : until;
        if (entry.skipUntil >= was || !timer || !sleeping || !std::isfinite(lastTick))
            return;
        // A skip cut short while the timer sleeps: it wakes for the entry's next own tick
        // still to come, on the grid the earlier ticks kept.
        const double now = time->mediaTime();
        Entry counted = entry;
        catchUp(counted, now);
        double at = lastTick + ticksToCall(counted, lastTick) * interval;
        if (at <= now) {
            const double step = stride(counted) * interval;
            at += step * (std::floor((now - at) / step) + 1);
        }
        if (at < nextTick - kSameTime) {
            nextTick = at;
            timer->start(at - now, Timer::Repeat::Once);
        }
    }

    void tick()
    {
        const double now = time->mediaTime();
        lastTick = now;
        std::vector<std::uint64_t> ids;
        ids.reserve(entries.size());
        // Someone is called on this tick, and nobody called now wants the next tick too.
        bool anyDue = false;
        bool nextTickWakes = false;
        for (auto& [id, entry] : entries) {
            ids.push_back(id);
            catchUp(entry, now);
            if (now >= dueTime(entry) && !before(now, entry.skipUntil)) {
                anyDue = true;
                nextTickWakes = nextTickWakes || entry.minInterval <= interval * 1.5;
            }
        }
        const bool shareThisTick = anyDue && !nextTickWakes;
        for (const auto id : ids) {
            const auto it = entries.find(id);
            if (it == entries.end() || before(now, it->second.skipUntil))
                continue;
            const double due = dueTime(it->second);
            if (now >= due) {
                it->second.last = now;
            } else if (shareThisTick && due - now <= interval && it->second.skipUntil == -INFINITY) {
                // Due on the next tick, which would wake the process for it alone, while
                // this one wakes it anyway: called now, one tick early, so slow subscribers
                // (the orb's rest frames beside cards at 30 Hz, cards that started on
                // other ticks) share wake-ups. Its rate is kept: the next call is counted
                // from the tick it was due on. One coming out of a skip is not: its call
                // stays on the tick it would have had.
                it->second.last = now + interval;
            } else {
                continue;
            }
            it->second.skipUntil = -INFINITY;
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
    Subscription::State::Entry entry{std::move(onFrame), minInterval, -INFINITY};
    m_state->fallIn(entry);
    m_state->entries.emplace(id, std::move(entry));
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

void FrameClock::Subscription::skipUntil(double mediaTime)
{
    if (const auto state = m_state.lock())
        state->setSkip(m_id, mediaTime);
}

bool FrameClock::Subscription::isActive() const
{
    const auto state = m_state.lock();
    return state && state->entries.count(m_id) > 0;
}
