/*
 * Two independent signals end in the same leave hook: a press reported by the click monitor, and a
 * timed check of how long the pointer has been away. Both are started and stopped together.
 */
#include "app/orb/LeavingWatch.h"

#include "app/time/TimeSource.h"

#include <utility>

LeavingWatch::LeavingWatch(TimeSource& time, std::unique_ptr<ClickMonitor> monitor, Hooks hooks)
    : m_time(time)
    , m_monitor(monitor ? std::move(monitor) : std::make_unique<NoClickMonitor>())
    , m_hooks(std::move(hooks))
    , m_timer(time.makeTimer(Timer::Precision::Coarse))
{
    m_timer->onFire = [this] { check(); };
}

LeavingWatch::~LeavingWatch()
{
    m_monitor->stop();
}

void LeavingWatch::start()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The monitor is owned here and stopped before it goes.
    m_monitor->start([this] { m_hooks.leave(); });
    m_awaySince.reset();
    m_timer->start(kCheckSeconds);
}

void LeavingWatch::stop()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_monitor->stop();
    m_timer->stop();
    m_awaySince.reset();
}

bool LeavingWatch::isRunning() const
{
    return m_timer->isActive();
}

void LeavingWatch::check()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QRectF near = m_hooks.barFrame().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (near.contains(m_hooks.pointer()) || m_hooks.isBusy()) {
        m_awaySince.reset();
        return;
    }
    // The time away counts from the first check that sees it: seen at 10.0 s, it leaves at the
    // first check from 14.0 s on. The stamp stays set afterwards, so later checks call leave again
    // until stop() or the pointer's return.
    const double now = m_time.mediaTime();
    if (!m_awaySince)
        m_awaySince = now;
    else if (now - *m_awaySince >= kAwaySeconds)
        m_hooks.leave();
}
