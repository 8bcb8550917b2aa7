#pragma once

// The two clocks of the orb's simulation driver, behind an interface so tests step time
// by hand. Main thread.
class SimClock {
public:
    virtual ~SimClock() = default;
    // Monotonic seconds that stop while the machine is suspended (frame timing).
    [[nodiscard]] virtual double mediaTime() const = 0;
    // Wall-clock seconds since 2001-01-01.
    [[nodiscard]] virtual double wallTime() const = 0;
};

// CLOCK_MONOTONIC and the system clock.
class SystemSimClock final : public SimClock {
public:
    [[nodiscard]] double mediaTime() const override;
    [[nodiscard]] double wallTime() const override;
};
