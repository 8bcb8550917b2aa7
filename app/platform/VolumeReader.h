#pragma once

#include "core/system/VolumeUsage.h"

#include <string>
#include <vector>

// The mounted volumes: the mount table, statvfs and udev (app/platform), or a fake
// table in tests. Main thread only; never fails outward (an unreadable table is an
// empty list).
class VolumeReader {
public:
    virtual ~VolumeReader() = default;

    // The volumes the disk rule and the USB cards see, in mount-table order.
    [[nodiscard]] virtual std::vector<VolumeUsage> read() = 0;

    // The mount points of the volumes a user would recognise, "/" left out: the
    // copy watcher's volume folders.
    [[nodiscard]] virtual std::vector<std::string> mountPoints() = 0;
};
