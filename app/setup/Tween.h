#pragma once

#include "app/layers/ValueTween.h"
#include "app/time/TimeSource.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <memory>

// A ValueTween handed to a callback about 60 times a second by a timer of the injected
// TimeSource; the value is read from its monotonic clock, so a late frame never slows the
// motion down. The setup window's fades and its status cross-fade use it.
//
// Main thread only. Destroying it stops it without calling onDone.
class Tween final {
public:
    explicit Tween(TimeSource& time);
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Starts (or restarts) the motion: onStep at once with `from`, then every frame,
    // and with `to` at the end, followed by onDone. A duration of 0 or less jumps to
    // `to` at once.
    void start(double from, double to, double seconds, Timing timing);
    // Stops where it is; onDone is not called.
    void stop();
    [[nodiscard]] bool isRunning() const;

    std::function<void(double value)> onStep;
    std::function<void()> onDone;

    static constexpr double kFrameSeconds = 1.0 / 60;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void frame();
    void finish();

    TimeSource& m_time;
    std::unique_ptr<Timer> m_timer;
    ValueTween m_value;
};
