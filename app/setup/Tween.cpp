#include "app/setup/Tween.h"

#include "app/layers/Easing.h"

#include <algorithm>
#include <cmath>

Tween::Tween(TimeSource& time)
    : m_time(time)
    , m_timer(time.makeTimer(Timer::Precision::Precise))
{
    m_timer->onFire = [this] { frame(); };
}

Tween::~Tween() = default;

double Tween::eased(Curve curve, double t)
{
    t = std::clamp(std::isfinite(t) ? t : 1.0, 0.0, 1.0);
    switch (curve) {
    case Curve::linear: return t;
    case Curve::easeOut: return cubicBezier(0, 0, 0.58, 1, t);
    case Curve::easeInOut: return cubicBezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

void Tween::start(double from, double to, double seconds, Curve curve)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_from = from;
    m_to = to;
    m_start = m_time.mediaTime();
    m_seconds = seconds;
    m_curve = curve;
    if (!(seconds > 0)) {
        m_timer->stop();
        if (onStep)
            onStep(to);
        if (onDone)
            onDone();
        return;
    }
    if (onStep)
        onStep(from);
    m_timer->start(kFrameSeconds);
}

void Tween::stop()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_timer->stop();
}

bool Tween::isRunning() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_timer->isActive();
}

void Tween::frame()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double t = (m_time.mediaTime() - m_start) / m_seconds;
    if (t >= 1) {
        m_timer->stop();
        if (onStep)
            onStep(m_to);
        if (onDone)
            onDone();
        return;
    }
    if (onStep)
        onStep(m_from + (m_to - m_from) * eased(m_curve, t));
}
