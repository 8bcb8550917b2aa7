#include "app/setup/Tween.h"

Tween::Tween(TimeSource& time)
    : m_time(time)
    , m_timer(time.makeTimer(Timer::Precision::Precise))
{
    m_timer->onFire = [this] { frame(); };
}

Tween::~Tween() = default;

void Tween::start(double from, double to, double seconds, Timing timing)
{
    m_value.reset(from);
    m_value.animateTo(to, seconds, timing, m_time.mediaTime());
    if (!(seconds > 0)) {
        finish();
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
    const double now = m_time.mediaTime();
    if (m_value.isFinished(now)) {
        finish();
        return;
    }
    if (onStep)
        onStep(m_value.value(now));
}

void Tween::finish()
{
    m_timer->stop();
    if (onStep)
        onStep(m_value.target());
    if (onDone)
        onDone();
}
