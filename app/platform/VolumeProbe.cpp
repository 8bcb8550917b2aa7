#include "app/platform/VolumeProbe.h"

VolumeProbe::VolumeProbe(std::shared_ptr<MountTableReader> reader)
    : m_reader(std::move(reader))
{
}

void VolumeProbe::read(Volumes done)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_volumeRequests.push_back(std::move(done));
    startRead();
}

void VolumeProbe::mountPoints(Points done)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_pathRequests.push_back(std::move(done));
    startRead();
}

void VolumeProbe::startRead()
{
    if (m_reading)
        return; // the requests wait for the next read
    m_reading = true;
    const bool wantsVolumes = !m_volumeRequests.empty();
    const bool wantsPaths = !m_pathRequests.empty();
    m_worker.run(
        [reader = m_reader, wantsVolumes, wantsPaths] {
            Answer answer;
            if (wantsVolumes)
                answer.volumes = reader->read();
            if (wantsPaths)
                answer.points = reader->mountPoints();
            return answer;
        },
        [this, volumeRequests = std::exchange(m_volumeRequests, {}),
         pathRequests = std::exchange(m_pathRequests, {})](Answer answer) mutable {
            m_reading = false;
            // Requests made meanwhile get a read of their own, started before the
            // answers run so a request made inside one joins it.
            if (!m_volumeRequests.empty() || !m_pathRequests.empty())
                startRead();
            for (auto& done : volumeRequests)
                done(answer.volumes);
            for (auto& done : pathRequests)
                done(answer.points);
        });
}
