#pragma once

#include "app/layers/Easing.h"

// A number that moves from one value to another over a fixed duration of media time with a
// timing curve (a card's close button and hover label, the setup window's fades).
// Starting a new move begins from the value shown at that moment. A zero or negative
// duration jumps. A plain value, no thread rule.
class ValueTween {
public:
    explicit ValueTween(double value = 0) : m_from(value), m_to(value) {}

    // Moves from value(now) to `to` over `duration` seconds.
    void animateTo(double to, double duration, Timing timing, double now);
    void reset(double value);

    [[nodiscard]] double value(double now) const;
    [[nodiscard]] double target() const { return m_to; }
    [[nodiscard]] bool isFinished(double now) const { return !(now < m_start + m_duration); }

private:
    double m_from;
    double m_to;
    double m_start = 0;
    double m_duration = 0;
    Timing m_timing = Timing::Linear;
};
