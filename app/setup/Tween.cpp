/*
 * Moves a number towards a target on a timer and reports it through callbacks. start() sets the
 * motion going, frame() reads the clock at each tick, and finish() ends both timed and immediate
 * motions.
 */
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
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_value.reset(from);
    m_value.animateTo(to, seconds, timing, m_time.mediaTime());
    // Written as a negation so that a NaN duration also finishes at once.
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
    // Stopped before the callbacks, so onDone can start() the next motion without having it
    // stopped again here.
    m_timer->stop();
    if (onStep)
        onStep(m_value.target());
    if (onDone)
        onDone();
}
