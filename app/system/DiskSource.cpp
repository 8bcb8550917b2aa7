/*
 * Keeps one volume read in flight and passes each answer through the disk policy. start(), the
 * timer and the mount listener all enter by check(), and the answer arrives in checked(), which
 * hands the policy's commands on. An answer that comes after the object is gone is dropped, since
 * the callback holds it weakly.
 */
#include "app/system/DiskSource.h"

#include <utility>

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
    if (m_waiting) {
        m_again = true;
        return;
    }
    // Raised before read(), so that even an answer given inside the call finds it set and clears
    // it.
    m_waiting = true;
    m_volumes.read([weak = weak_from_this()](std::vector<VolumeUsage> volumes) {
        if (auto self = weak.lock())
            self->checked(volumes);
    });
}

void DiskSource::checked(const std::vector<VolumeUsage>& volumes)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Must fall before the last check() below, which would otherwise only set m_again and start no
    // read.
    m_waiting = false;
    if (m_writeLine)
        m_writeLine("sorvane: disk " + VolumeUsage::listText(volumes) + "\n");
    // Runs even without a handler, so the policy sees every answer.
    const auto commands = m_policy.observe(volumes);
    if (m_handler)
        m_handler(commands);
    // Asked for while this read ran (the table changed meanwhile): once more.
    if (std::exchange(m_again, false))
        check();
}
