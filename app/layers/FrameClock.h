#pragma once

#include "app/time/Timer.h"
#include "core/support/ThreadChecker.h"

#include <cstdint>
#include <functional>
#include <memory>

class TimeSource;

// The one display-rate tick of the app (the stand-in for display links): it hands the media
// time to every subscriber on the ticks a FramePlan (core/clock) gives it, 60 a second on a
// grid of media time, and arms one precise one-shot timer for the next tick anyone takes, so
// the process wakes only then. It runs only while someone wants a tick.
//
// A subscription may ask for a minimum interval, turned into a whole number of ticks (1/30 s:
// every other tick, cards; 1/12 s: every fifth, the orb's rest loop). Subscribers of one rate
// share their ticks; a 30 Hz card and the rest loop share one tick in ten. A subscriber that
// knows it has nothing to do for a while skips the ticks before a given time; its first call
// after is the first of its own ticks from then on.
//
// Subscribers added during a tick are called from the next tick on; one that ends its own
// or another subscription during a tick is not called again. Subscriptions may outlive the
// clock (they then do nothing). Main thread only.
class FrameClock {
public:
    static constexpr double kInterval = 1.0 / 60;

    explicit FrameClock(TimeSource& time);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Ends its subscription when destroyed or reset. Move-only.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset();
        [[nodiscard]] bool isActive() const;
        // No calls on ticks before `mediaTime`, from the next tick on; the calls after keep
        // to the ticks they would have taken. A time already past (or -infinity, or NaN) ends
        // a skip: the next call comes on the subscriber's next tick, as it would without one.
        void skipUntil(double mediaTime);

    private:
        friend class FrameClock;
        struct State;
        Subscription(std::weak_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    // `onFrame(now)` is called on every tick it takes (media time in seconds, never before
    // the tick's own time on the grid: a timer firing a little early does not show) until the
    // subscription ends: every tick, or with a minimum interval every n-th, n the nearest
    // whole number of ticks. The first call comes with the next tick, not at once; with a
    // minimum interval that other subscribers have already, with the next of their ticks.
    [[nodiscard]] Subscription subscribe(std::function<void(double now)> onFrame, double minInterval = 0);

    // Whether a tick is coming: someone subscribes and not everyone skips for good.
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] std::size_t subscriberCount() const;
    // The length of one tick.
    [[nodiscard]] double interval() const { return kInterval; }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::shared_ptr<Subscription::State> m_state;
};
