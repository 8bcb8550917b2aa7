#pragma once

#include "app/time/TimeSource.h"

// The real clocks (CLOCK_MONOTONIC and the system clock) and QTimers on the main thread.
// Default-mode timers hold their firings while ModalTracker counts an open menu or dialog.
class QtTimeSource final : public TimeSource {
public:
    [[nodiscard]] double mediaTime() const override;
    [[nodiscard]] double wallTime() const override;

protected:
    [[nodiscard]] std::unique_ptr<Timer> createTimer(Timer::Precision precision, Timer::Mode mode) override;
};
