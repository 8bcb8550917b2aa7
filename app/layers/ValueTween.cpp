/*
 * Blends from one number to another by the eased share of the duration that has passed.
 */
#include "app/layers/ValueTween.h"

#include <cmath>

void ValueTween::animateTo(double to, double duration, Timing timing, double now)
{
    if (!std::isfinite(to))
        return;
    // Read before the old move's fields are overwritten, since `value` works from them.
    m_from = value(now);
    m_to = to;
    m_start = now;
    m_duration = duration > 0 && std::isfinite(duration) ? duration : 0;
    m_timing = timing;
}

void ValueTween::reset(double value)
{
    if (!std::isfinite(value))
        return;
    m_from = m_to = value;
    m_duration = 0;
}

double ValueTween::value(double now) const
{
    // A NaN `now` lands here too.
    if (!(m_duration > 0) || !(now < m_start + m_duration))
        return m_to;
    if (now <= m_start)
        return m_from;
    return m_from + (m_to - m_from) * eased(m_timing, (now - m_start) / m_duration);
}
