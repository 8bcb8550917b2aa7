#include "app/system/DiskSource.h"

DiskSource::DiskSource(DiskPolicy policy, VolumeReader& volumes, MountEvents& mounts, TimeSource& time,
                       Handler handler, LineWriter writeLine)
    : m_policy(std::move(policy))
    , m_volumes(volumes)
    , m_mounts(mounts)
    , m_time(time)
    , m_handler(std::move(handler))
    , m_writeLine(std::move(writeLine))
{
}

void DiskSource::start()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    check();
    m_timer = m_time.makeTimer(Timer::Precision::VeryCoarse, Timer::Mode::Default);
    m_timer->onFire = [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->check();
    };
    m_timer->start(kInterval);
    m_mounts.listen([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->check();
    });
}

void DiskSource::check()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto volumes = m_volumes.read();
    if (m_writeLine)
        m_writeLine("sorvane: disk " + VolumeUsage::listText(volumes) + "\n");
    const auto commands = m_policy.observe(volumes);
    if (m_handler)
        m_handler(commands);
}
