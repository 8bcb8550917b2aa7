#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Which frame subscribers are due when, on one grid of 60 ticks a second of media time (tick
// n at n/60 s): the process wakes only on ticks someone takes, and everyone due then is
// called on the same wake-up. It owns no timer and reads no clock: the owner passes `now`,
// asks `nextWake()` and wakes at that tick's time.
//
// A subscriber takes every `divisor`-th tick (1: 60 a second, 2: 30, 5: 12) counted from its
// first tick, the tick after the one it subscribed on. One that joins others of its divisor
// takes their ticks instead (its first call comes one tick later at most), so subscribers of
// one rate share every wake-up; subscribers of different rates share the ticks their counts
// have in common (a 30-a-second card and the 12-a-second rest loop one tick in ten).
//
// A skip holds a subscriber's calls until a time; its first call after is the first of its own
// ticks from then on, so its calls keep their cadence. Ticks are whole numbers and times are
// made from them, so nothing drifts; times given in seconds turn into ticks once, within a
// millionth of a tick. A late wake-up runs the latest tick once: who was due on a tick it
// slept through is called once, and everyone goes on with their own ticks after it. Woken
// early (a timer of whole milliseconds), the planned tick runs all the same.
//
// A plain value: no thread of its own, no failure path. Input that is not a finite number
// (a NaN skip, an infinite interval) is clamped to the nearest sensible plan.
class FramePlan final {
public:
    using Tick = std::int64_t;
    using Id = std::uint64_t;

    static constexpr int kTicksPerSecond = 60;
    // Longest divisor: one call an hour.
    static constexpr int kMaxDivisor = kTicksPerSecond * 3600;

    // The time of a tick, in the media time's seconds.
    [[nodiscard]] static double timeOf(Tick tick);
    // The latest tick at or before `time`; the earliest at or after it.
    [[nodiscard]] static Tick tickAt(double time);
    [[nodiscard]] static Tick firstTickFrom(double time);
    // The divisor nearest to a minimum interval in seconds (1/30 -> 2, 1/12 -> 5), at
    // least 1; an interval that is not a positive number asks for every tick.
    [[nodiscard]] static int divisorFor(double minInterval);

    // A new subscriber taking every `divisor`-th tick (clamped to 1 ... kMaxDivisor), first
    // called on a tick after `now` and after any tick already run. Ids start at 1, grow, and
    // are never reused; `due` lists them in that order.
    [[nodiscard]] Id subscribe(double now, int divisor);
    // Whether `id` was subscribed (false for an unknown or ended one).
    bool unsubscribe(Id id);
    [[nodiscard]] bool contains(Id id) const;
    // No calls on ticks before `time`, from the next tick after `now` on; a time already past
    // (or NaN, or -infinity) ends a skip: the next call is the subscriber's first own tick
    // after `now`, never one the process let go by while nobody wanted it. Nothing for an
    // unknown id.
    void skipUntil(Id id, double time, double now);

    // The tick the process should wake for next: the earliest tick anyone takes. None while
    // nobody subscribes or everyone skips for good.
    [[nodiscard]] std::optional<Tick> nextWake() const;

    struct Wake {
        Tick tick = 0;
        std::vector<Id> due; // in subscription order
        friend bool operator==(const Wake&, const Wake&) = default;
    };
    // The process woke at `now`: it runs the planned tick (or, late, the latest tick by
    // `now`) and answers who is due on it. Each is due once however many of its ticks the
    // process slept through. Nothing is due, and nothing changes, while `nextWake()` has no
    // tick.
    [[nodiscard]] Wake wake(double now);

    [[nodiscard]] std::size_t size() const { return m_subscribers.size(); }
    // The last tick run; none before the first.
    [[nodiscard]] std::optional<Tick> lastTick() const { return m_lastTick; }

private:
    struct Subscriber {
        Id id = 0;
        int divisor = 1;
        Tick phase = 0; // its ticks are those ≡ phase (mod divisor)
        Tick first = 0; // none before this
        Tick skip = 0;  // none before this either
    };
    // The subscriber's first own tick from `from` on; kNever when it has none.
    [[nodiscard]] static Tick nextOwnTick(const Subscriber& s, Tick from);
    // The first tick not run yet.
    [[nodiscard]] Tick firstOpenTick(double now) const;
    [[nodiscard]] Tick firstOpenTick() const;

    std::vector<Subscriber> m_subscribers; // by id
    std::optional<Tick> m_lastTick;
    Id m_nextId = 1;
};
