#pragma once

#include "app/time/TimeSource.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <memory>

// One number moving from a start to an end value over a duration, stepped about 60
// times a second by a timer of the injected TimeSource and computed from its
// monotonic clock, so a late frame never slows the motion down. The setup window's
// fades and its status cross-fade use it.
//
// Main thread only. Destroying it stops it without calling onDone.
class Tween final {
public:
    enum class Curve { linear, easeOut, easeInOut };

    explicit Tween(TimeSource& time);
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Starts (or restarts) the motion: onStep at once with `from`, then every frame,
    // and with `to` at the end, followed by onDone. A duration of 0 or less jumps to
    // `to` at once.
    void start(double from, double to, double seconds, Curve curve);
    // Stops where it is; onDone is not called.
    void stop();
    [[nodiscard]] bool isRunning() const;

    // The eased fraction of the way at `t` from 0 to 1 (clamped).
    [[nodiscard]] static double eased(Curve curve, double t);

    std::function<void(double value)> onStep;
    std::function<void()> onDone;

    static constexpr double kFrameSeconds = 1.0 / 60;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void frame();

    TimeSource& m_time;
    std::unique_ptr<Timer> m_timer;
    double m_from = 0;
    double m_to = 0;
    double m_start = 0;
    double m_seconds = 0;
    Curve m_curve = Curve::linear;
};
