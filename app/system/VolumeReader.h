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
    struct MountPoints {
        // The volumes a user would recognise, "/", network and FUSE mounts left out:
        // the copy watcher's volume folders.
        std::vector<std::string> volumes;
        // Every network and FUSE mount, hidden ones included: a server that stops
        // answering would hang whoever looks inside, so nothing under them is watched.
        std::vector<std::string> unreliable;

        friend bool operator==(const MountPoints&, const MountPoints&) = default;
    };
    using Volumes = std::function<void(std::vector<VolumeUsage> volumes)>;
    using Points = std::function<void(MountPoints points)>;

    virtual ~VolumeReader() = default;

    // The volumes the disk rule and the USB cards see, in mount-table order.
    virtual void read(Volumes done) = 0;

    // The mount points, for the copy watcher.
    virtual void mountPoints(Points done) = 0;
};
