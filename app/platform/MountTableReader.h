#pragma once

#include "app/system/VolumeReader.h"
#include "core/system/MountInfo.h"
#include "core/system/VolumeResources.h"
#include "core/system/VolumeUsage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct udev;

// The volumes from the mount table (/proc/self/mountinfo, or another file in
// tests), statvfs of each mount point and udev's view of its block device (UUID,
// label, removable, bus), found from the mount's source "/dev/..." whatever its
// device number (btrfs shows 0:N), or for a zfs dataset from its pool's member
// disks. Network, read-only and pseudo mounts are never asked for their space. statvfs of a FUSE mount whose server hangs never returns:
// the calls block, so they run on a worker (VolumeProbe), one thread at a time.
// An unreadable table is an empty list; an unreadable mount point is skipped.
class MountTableReader final {
public:
    using SpaceOf = std::function<std::optional<VolumeResources::Space>(const std::string& path)>;
    // The block device behind a mount: its source "/dev/..." when it names one, else
    // its device number.
    using DeviceOf = std::function<VolumeResources::Device(const MountInfo::Entry& mount)>;
    // Every block device udev marks ID_FS_TYPE "zfs_member": a disk of a zfs pool,
    // whose ID_FS_LABEL is the pool's name.
    using ZfsMembers = std::function<std::vector<VolumeResources::Device>()>;

    static constexpr const char* kDefaultTable = "/proc/self/mountinfo";
    static constexpr std::size_t kMaxTableBytes = 4 << 20;

    // Empty functions mean the real statvfs and udev.
    explicit MountTableReader(std::string tablePath = kDefaultTable, SpaceOf spaceOf = {}, DeviceOf deviceOf = {},
                              ZfsMembers zfsMembers = {});
    ~MountTableReader();

    MountTableReader(const MountTableReader&) = delete;
    MountTableReader& operator=(const MountTableReader&) = delete;

    // The volumes the disk rule and the USB cards see, in mount-table order.
    [[nodiscard]] std::vector<VolumeUsage> read();
    // The volumes' mount points and the network and FUSE ones (VolumeReader).
    [[nodiscard]] VolumeReader::MountPoints mountPoints();

    // statvfs of one path.
    [[nodiscard]] static std::optional<VolumeResources::Space> statvfsSpace(const std::string& path);

private:
    [[nodiscard]] std::vector<MountInfo::Entry> volumeMounts() const;
    [[nodiscard]] VolumeResources::Device udevDevice(const MountInfo::Entry& mount);
    [[nodiscard]] std::vector<VolumeResources::Device> udevZfsMembers();

    std::string m_tablePath;
    SpaceOf m_spaceOf;
    DeviceOf m_deviceOf;
    ZfsMembers m_zfsMembers;
    udev* m_udev = nullptr;
};
