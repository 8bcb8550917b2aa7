#include "app/layers/FrameClock.h"

#include "app/time/TimeSource.h"
#include "core/clock/FramePlan.h"

#include <algorithm>
#include <map>
#include <optional>

static_assert(FrameClock::kInterval == 1.0 / FramePlan::kTicksPerSecond);

namespace {

// The timer is armed this much before its tick, so that a clock stepped by sums of 1/60 s
// (a test's fake one) that falls a rounding short of a tick still wakes for it. Woken early,
// the plan runs the planned tick all the same.
constexpr double kEarly = 1e-6;

} // namespace

struct FrameClock::Subscription::State {
    TimeSource* time = nullptr;
    std::unique_ptr<Timer> timer;
    FramePlan plan;
    std::map<FramePlan::Id, std::function<void(double)>> onFrames;
    // The tick the timer is armed for.
    std::optional<FramePlan::Tick> armed;
    // Changes during a tick are planned for once it is over.
    bool ticking = false;

    // Arms the timer for the plan's next tick, or stops it when there is none. A timer armed
    // for that tick already is left alone.
    void arm()
    {
        if (ticking || !timer)
            return;
        const auto next = plan.nextWake();
        if (!next) {
            timer->stop();
            armed.reset();
            return;
        }
        if (armed == next && timer->isActive())
            return;
        armed = next;
        timer->start(std::max(0.0, FramePlan::timeOf(*next) - kEarly - time->mediaTime()), Timer::Repeat::Once);
    }

    void remove(FramePlan::Id id)
    {
        onFrames.erase(id);
        if (plan.unsubscribe(id))
            arm();
    }

    void skip(FramePlan::Id id, double until)
    {
        plan.skipUntil(id, until, time->mediaTime());
        arm();
    }

    void tick()
    {
        armed.reset();
        const FramePlan::Wake wake = plan.wake(time->mediaTime());
        // Woken early (the timer counts whole milliseconds), the tick's calls get its time.
        const double now = std::max(time->mediaTime(), FramePlan::timeOf(wake.tick));
        ticking = true;
        for (const auto id : wake.due) {
            const auto it = onFrames.find(id);
            if (it == onFrames.end())
                continue; // ended during this tick
            // Copy: the callback may end its own subscription.
            const auto onFrame = it->second;
            if (onFrame)
                onFrame(now);
        }
        ticking = false;
        arm();
    }
};

FrameClock::FrameClock(TimeSource& time)
    : m_state(std::make_shared<Subscription::State>())
{
    m_state->time = &time;
    m_state->timer = time.makeTimer(Timer::Precision::Precise, Timer::Mode::Common);
    std::weak_ptr<Subscription::State> weak = m_state;
    m_state->timer->onFire = [weak] {
        if (const auto state = weak.lock())
            state->tick();
    };
}

FrameClock::~FrameClock()
{
    m_state->onFrames.clear();
    m_state->timer.reset();
}

FrameClock::Subscription FrameClock::subscribe(std::function<void(double now)> onFrame, double minInterval)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto id = m_state->plan.subscribe(m_state->time->mediaTime(), FramePlan::divisorFor(minInterval));
    m_state->onFrames.emplace(id, std::move(onFrame));
    m_state->arm();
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
    return m_state->plan.size();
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
        state->skip(m_id, mediaTime);
}

bool FrameClock::Subscription::isActive() const
{
    const auto state = m_state.lock();
    return state && state->plan.contains(m_id);
}
