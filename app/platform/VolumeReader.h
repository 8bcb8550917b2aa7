#pragma once

#include "core/system/VolumeUsage.h"

#include <functional>
#include <string>
#include <vector>

// The mounted volumes: the mount table, statvfs and udev read away from the main
// thread (app/platform/VolumeProbe), or a fake table in tests. Asked on the main
// thread, it answers there: later for the real probe, which may wait on a hung
// mount, perhaps at once for a fake. Never fails outward (an unreadable table is
// an empty list).
class VolumeReader {
public:
    using Volumes = std::function<void(std::vector<VolumeUsage> volumes)>;
    using Paths = std::function<void(std::vector<std::string> paths)>;

    virtual ~VolumeReader() = default;

    // The volumes the disk rule and the USB cards see, in mount-table order.
    virtual void read(Volumes done) = 0;

    // The mount points of the volumes a user would recognise, "/", network and
    // FUSE mounts left out: the copy watcher's volume folders.
    virtual void mountPoints(Paths done) = 0;
};
