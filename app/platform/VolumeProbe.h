#pragma once

#include "core/support/ThreadChecker.h"

#include "app/platform/BlockingWorker.h"
#include "app/platform/MountTableReader.h"
#include "app/system/VolumeReader.h"

#include <memory>
#include <vector>

// The volumes read by a MountTableReader on a worker thread, so a statvfs that
// never returns (a FUSE or network server gone quiet) stalls only the volume
// answers, never the main thread. Requests made while a read runs share the next
// read: at most one read runs and one waits, however often the volumes are asked
// for. Main thread only; the reader is used on the worker alone.
class VolumeProbe final : public VolumeReader {
public:
    explicit VolumeProbe(std::shared_ptr<MountTableReader> reader);

    void read(Volumes done) override;
    void mountPoints(Points done) override;

private:
    struct Answer {
        std::vector<VolumeUsage> volumes;
        MountPoints points;
    };
    void startRead();
    void answered(Answer answer);

    std::shared_ptr<MountTableReader> m_reader;
    bool m_reading = false;
    std::vector<Volumes> m_volumeRequests; // for the read after the running one
    std::vector<Points> m_pathRequests;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    BlockingWorker m_worker; // last: its results reach the members above
};
