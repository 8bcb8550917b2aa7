#include "app/setup/Tween.h"

#include <algorithm>
#include <cmath>

namespace {

// The cubic Bezier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at x = t.
double bezier(double x1, double y1, double x2, double y2, double t)
{
    auto along = [](double a, double b, double s) { return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s; };
    double lo = 0;
    double hi = 1;
    double s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (along(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return along(y1, y2, s);
}

} // namespace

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
    case Curve::easeOut: return bezier(0, 0, 0.58, 1, t);
    case Curve::easeInOut: return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

void Tween::start(double from, double to, double seconds, Curve curve)
{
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
    m_timer->stop();
}

bool Tween::isRunning() const
{
    return m_timer->isActive();
}

void Tween::frame()
{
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
