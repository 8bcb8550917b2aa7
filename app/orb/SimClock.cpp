#include "app/orb/SimClock.h"

#include <chrono>

double SystemSimClock::mediaTime() const
{
    // steady_clock is CLOCK_MONOTONIC on Linux: it does not count time suspended.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

double SystemSimClock::wallTime() const
{
    constexpr double kSince1970To2001 = 978307200;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() - kSince1970To2001;
}
