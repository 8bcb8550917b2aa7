#pragma once

#include "app/platform/VolumeReader.h"
#include "core/system/MountInfo.h"
#include "core/system/VolumeResources.h"

#include <functional>
#include <optional>
#include <string>

struct udev;

// The volumes from the mount table (/proc/self/mountinfo, or another file in
// tests), statvfs of each mount point and udev's view of its block device (UUID,
// label, removable, bus). Network, read-only and pseudo mounts are never asked
// for their space, so a hung network mount cannot stall the check. An unreadable
// table is an empty list; an unreadable mount point is skipped. Main thread only.
class MountTableReader final : public VolumeReader {
public:
    using SpaceOf = std::function<std::optional<VolumeResources::Space>(const std::string& path)>;
    using DeviceOf = std::function<VolumeResources::Device(std::uint32_t major, std::uint32_t minor)>;

    static constexpr const char* kDefaultTable = "/proc/self/mountinfo";
    static constexpr std::size_t kMaxTableBytes = 4 << 20;

    // Empty functions mean the real statvfs and udev.
    explicit MountTableReader(std::string tablePath = kDefaultTable, SpaceOf spaceOf = {}, DeviceOf deviceOf = {});
    ~MountTableReader() override;

    [[nodiscard]] std::vector<VolumeUsage> read() override;
    [[nodiscard]] std::vector<std::string> mountPoints() override;

    // statvfs of one path.
    [[nodiscard]] static std::optional<VolumeResources::Space> statvfsSpace(const std::string& path);

private:
    [[nodiscard]] std::vector<MountInfo::Entry> volumeMounts() const;
    [[nodiscard]] VolumeResources::Device udevDevice(std::uint32_t major, std::uint32_t minor);

    std::string m_tablePath;
    SpaceOf m_spaceOf;
    DeviceOf m_deviceOf;
    udev* m_udev = nullptr;
};
