#include "app/orb/SimTimer.h"

#include <QTimer>

#include <cmath>

QtSimTimer::QtSimTimer()
    : m_timer(std::make_unique<QTimer>())
{
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (onFire)
            onFire();
    });
}

QtSimTimer::~QtSimTimer() = default;

void QtSimTimer::start(double interval)
{
    // At the frame rate: 16 ms on a precise timer, so frames stay even and never fall
    // behind a 60 Hz display. Slower rates: a coarse timer, whose 5 % slack lies inside
    // the tenth allowed.
    const bool frameRate = interval < 0.02;
    const int ms = frameRate ? 16 : std::max(1, static_cast<int>(std::lround(interval * 1000)));
    m_timer->setTimerType(frameRate ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_timer->start(ms);
}

void QtSimTimer::stop()
{
    m_timer->stop();
}

bool QtSimTimer::isActive() const
{
    return m_timer->isActive();
}

int QtSimTimer::intervalMilliseconds() const
{
    return m_timer->interval();
}
