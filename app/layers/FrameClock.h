#pragma once

#include "app/time/Timer.h"
#include "core/support/ThreadChecker.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class TimeSource;

// The one display-rate tick of the app (the stand-in for display links): a single repeating
// precise timer of about 16 ms, made from the injected TimeSource, that hands the media time
// to every subscriber. It runs only while someone subscribes and stops when the last
// subscription ends. A subscription may ask for a minimum interval (cards animate at ≤30 Hz);
// it then skips ticks until that much time has passed (within half a tick). While every
// subscriber skips the next ticks the timer sleeps through them rather than firing for
// nobody: a lone slow subscriber (the orb's rest loop at 12 per second) wakes the process
// only at its own rate. A slow subscriber due on the next tick is called one tick early when
// this tick wakes the process for another and the next would be for it alone, so cards at
// 30 Hz and the rest loop share wake-ups; its next call is counted from the tick it was due
// on, which keeps its rate.
//
// A subscriber that knows it has nothing to do for a while (a card whose water will not move
// a visible step) skips the ticks before a given time: they still count toward its minimum
// interval, so its first call after is on the tick it would have had anyway, while the timer
// sleeps through the ticks nobody else wants.
//
// Subscribers added during a tick are called from the next tick on; one that ends its own
// or another subscription during a tick is not called again. Subscriptions may outlive the
// clock (they then do nothing). Main thread only.
class FrameClock {
public:
    static constexpr double kInterval = 0.016;

    explicit FrameClock(TimeSource& time, double interval = kInterval);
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
        // to the ticks they would have taken. A time already past (or -infinity) ends a skip:
        // the next call comes on the subscriber's next tick, as it would without one.
        void skipUntil(double mediaTime);

    private:
        friend class FrameClock;
        struct State;
        Subscription(std::weak_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    // `onFrame(now)` is called on every tick (media time in seconds) until the subscription
    // ends. The first call comes with the next tick, not at once; with a minimum interval that
    // other subscribers have already, with the next of their ticks.
    [[nodiscard]] Subscription subscribe(std::function<void(double now)> onFrame, double minInterval = 0);

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] std::size_t subscriberCount() const;
    [[nodiscard]] double interval() const { return m_interval; }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::shared_ptr<Subscription::State> m_state;
    double m_interval;
};
