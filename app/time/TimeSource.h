#pragma once

#include "app/time/Timer.h"

#include <memory>

// The one clock and timer maker of the app, injected into everything that reads the
// time or waits, so tests step time by hand (tests/testkit/FakeTimeSource.h).
// Main thread only.
class TimeSource {
public:
    virtual ~TimeSource() = default;

    // Monotonic seconds that stop while the machine is suspended: frame timing,
    // animations, hold times.
    [[nodiscard]] virtual double mediaTime() const = 0;
    // Wall-clock seconds since 1970-01-01 (the widget store's and the wire's clock).
    [[nodiscard]] virtual double wallTime() const = 0;
    // Wall-clock seconds since 2001-01-01 (the orb's and the cards' phases).
    [[nodiscard]] double wallTime2001() const { return wallTime() - kSince1970To2001; }

    [[nodiscard]] std::unique_ptr<Timer> makeTimer(Timer::Precision precision,
                                                   Timer::Mode mode = Timer::Mode::Common)
    {
        return createTimer(precision, mode);
    }

    static constexpr double kSince1970To2001 = 978307200;

protected:
    [[nodiscard]] virtual std::unique_ptr<Timer> createTimer(Timer::Precision precision, Timer::Mode mode) = 0;
};
