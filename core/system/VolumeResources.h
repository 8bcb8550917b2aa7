#pragma once

#include "core/system/MountInfo.h"
#include "core/system/VolumeUsage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One mounted volume's resource values, each unset when the system did not give
// it: the keys the disk reader asks for. The Linux reader fills them from a mount
// table entry, statvfs and udev (`from`); `usage` keeps or skips the volume and
// builds its VolumeUsage by the same rules whatever filled it. Pure.
struct VolumeResources {
    std::string path{};                      // the mount point
    std::optional<std::string> name{};       // the volume's label
    std::optional<std::string> uuid{};
    std::optional<std::int64_t> totalCapacity{};
    std::optional<std::int64_t> availableCapacity{};
    std::optional<std::int64_t> availableCapacityForImportantUsage{};
    std::optional<bool> isLocal{};
    std::optional<bool> isReadOnly{};
    std::optional<bool> isInternal{};

    // statvfs of the mount point.
    struct Space {
        std::uint64_t blocks = 0;          // f_blocks
        std::uint64_t availableBlocks = 0; // f_bavail: what an unprivileged user may still write
        std::uint64_t fragmentSize = 0;    // f_frsize
        bool readOnly = false;             // ST_RDONLY
    };

    // What udev (or sysfs without it) tells of the block device behind the mount.
    struct Device {
        std::optional<std::string> uuid{};  // ID_FS_UUID
        std::optional<std::string> label{}; // ID_FS_LABEL
        std::optional<bool> removable{};    // the disk's "removable" attribute
        std::optional<std::string> bus{};   // ID_BUS ("usb", "ata")
        std::optional<std::string> sysPath{}; // the device's sysfs path

        // Internal unless removable, on the USB bus, under a USB controller or a loop
        // device (a mounted disk image); unset
        // when nothing is known of the device.
        [[nodiscard]] std::optional<bool> isInternal() const;

        // A zfs pool from the zfs member disks, those whose label is the pool's
        // name: the pool's GUID and name (every member's UUID and label), internal
        // only when every member is: a pool with a disk on USB or a removable one
        // goes when that disk does, like an external volume. No members: nothing known.
        [[nodiscard]] static Device ofPool(const std::string& pool, const std::vector<Device>& zfsMembers);
    };

    // The values of one mount: total = blocks x fragment size and available =
    // available blocks x fragment size when they fit a signed 64-bit integer (else
    // unset, so the volume is skipped); local unless a network file system;
    // read-only by the mount options or statvfs; name and UUID from the device,
    // cleaned of control characters and cut to a card's length; no space: no capacity.
    [[nodiscard]] static VolumeResources from(const MountInfo::Entry& mount, const std::optional<Space>& space,
                                              const Device& device);

    // The VolumeUsage for the disk rule, or none for a volume that is not local
    // (missing counts as not local), read-only (missing counts as writable), or
    // without a total above 0. available = the important-usage figure when at
    // least 1, else the plain one, else 0; id = UUID, else the path; name = the
    // label, else the path's last component ("/" for the root).
    [[nodiscard]] std::optional<VolumeUsage> usage() const;

    [[nodiscard]] static std::string lastPathComponent(const std::string& path);

    friend bool operator==(const VolumeResources&, const VolumeResources&) = default;
};
