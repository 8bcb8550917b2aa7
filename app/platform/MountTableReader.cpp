/*
 * Turns the mount table into volume usages and mount point lists. read() joins each mount it keeps
 * with its space and its block device, while mountPoints() sorts by name alone and touches no file
 * system but the table's. Both load and parse the table afresh on each call, so nothing read is
 * held between calls. Space, device and pool member lookups go through three function members,
 * which the constructor fills with the statvfs and udev versions where the caller gave none; the
 * udev ones share one context that lives as long as the reader.
 */
#include "app/platform/MountTableReader.h"

#include <libudev.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The whole table in one go (the kernel builds it per read call), at most `limit` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is no end of file, so the
        // read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() >= limit)
            break;
    }
    ::close(fd);
    return text;
}

std::optional<std::string> property(udev_device* device, const char* name)
{
    const char* value = device ? udev_device_get_property_value(device, name) : nullptr;
    // An empty value counts as missing, so callers have one case to test instead of two.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

VolumeResources::Device described(udev_device* device)
{
    VolumeResources::Device d;
    d.uuid = property(device, "ID_FS_UUID");
    d.label = property(device, "ID_FS_LABEL");
    d.bus = property(device, "ID_BUS");
    if (const char* path = udev_device_get_syspath(device))
        d.sysPath = path;
    // A partition's "removable" flag lives on its disk.
    udev_device* disk = device;
    // The parent found here belongs to the partition's device and goes with it, so it must not be
    // unreferenced. It can be null, which leaves the removable flag unset below.
    if (const char* type = udev_device_get_devtype(device); type && std::string_view(type) == "partition")
        disk = udev_device_get_parent_with_subsystem_devtype(device, "block", "disk");
    // Testing the first character accepts "1" with or without a trailing newline.
    if (const char* removable = disk ? udev_device_get_sysattr_value(disk, "removable") : nullptr)
        d.removable = std::string_view(removable).starts_with("1");
    return d;
}

} // namespace

MountTableReader::MountTableReader(std::string tablePath, SpaceOf spaceOf, DeviceOf deviceOf,
                                   ZfsMembers zfsMembers)
    : m_tablePath(std::move(tablePath))
    , m_spaceOf(std::move(spaceOf))
    , m_deviceOf(std::move(deviceOf))
    , m_zfsMembers(std::move(zfsMembers))
{
    if (!m_spaceOf)
        m_spaceOf = &MountTableReader::statvfsSpace;
    // The context is opened when at least one udev lookup is needed; with both functions supplied,
    // udev is never touched. The lambdas below capture this, so the object must stay at its
    // address.
    if (!m_deviceOf || !m_zfsMembers)
        m_udev = udev_new();
    if (!m_deviceOf)
        m_deviceOf = [this](const MountInfo::Entry& mount) { return udevDevice(mount); };
    if (!m_zfsMembers)
        m_zfsMembers = [this] { return udevZfsMembers(); };
}

MountTableReader::~MountTableReader()
{
    if (m_udev)
        udev_unref(m_udev);
}

std::optional<VolumeResources::Space> MountTableReader::statvfsSpace(const std::string& path)
{
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0)
        return std::nullopt;
    // POSIX counts blocks in units of f_frsize, with f_bsize as the fallback when that is zero.
    // f_bavail is what unprivileged users may still fill, without the blocks reserved for root.
    return VolumeResources::Space {s.f_blocks, s.f_bavail, s.f_frsize ? s.f_frsize : s.f_bsize,
                                   (s.f_flag & ST_RDONLY) != 0};
}

VolumeResources::Device MountTableReader::udevDevice(const MountInfo::Entry& mount)
{
    VolumeResources::Device d;
    if (!m_udev)
        return d;
    // The source names the block device even where the mount's own number is
    // anonymous (btrfs subvolumes); /dev is the kernel's own file system.
    dev_t number = makedev(mount.major, mount.minor);
    struct stat node {};
    // For example, a btrfs mount numbered 0:45 with source /dev/sda2 takes the node's own number,
    // say 8:2. A tmpfs numbered 0:30 names no block device, so it ends with an empty Device before
    // udev is asked.
    if (mount.source.starts_with("/dev/") && ::stat(mount.source.c_str(), &node) == 0 && S_ISBLK(node.st_mode))
        number = node.st_rdev;
    else if (mount.major == 0)
        return d;
    udev_device* device = udev_device_new_from_devnum(m_udev, 'b', number);
    if (!device)
        return d;
    d = described(device);
    udev_device_unref(device);
    return d;
}

std::vector<VolumeResources::Device> MountTableReader::udevZfsMembers()
{
    std::vector<VolumeResources::Device> members;
    udev_enumerate* list = m_udev ? udev_enumerate_new(m_udev) : nullptr;
    if (!list)
        return members;
    // Both matches must hold: a block device that also carries the zfs member property.
    udev_enumerate_add_match_subsystem(list, "block");
    udev_enumerate_add_match_property(list, "ID_FS_TYPE", "zfs_member");
    if (udev_enumerate_scan_devices(list) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list))
        {
            udev_device* device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
            // A disk can vanish between the scan and this lookup; it is passed over and the others
            // still count.
            if (!device)
                continue;
            members.push_back(described(device));
            udev_device_unref(device);
        }
    }
    // The entries belong to the enumeration, so it is released after the loop has finished with
    // their names.
    udev_enumerate_unref(list);
    return members;
}

std::vector<MountInfo::Entry> MountTableReader::volumeMounts() const
{
    const auto text = readFile(m_tablePath, kMaxTableBytes);
    if (!text)
        return {};
    return MountInfo::volumes(MountInfo::parse(*text));
}

std::vector<VolumeUsage> MountTableReader::read()
{
    std::vector<VolumeUsage> out;
    for (const auto& mount : volumeMounts()) {
        if (MountInfo::isNetwork(mount) || MountInfo::isReadOnly(mount))
            continue; // skipped anyway; statvfs on a lost server would block
        // A zfs dataset's source names its pool, not a block device.
        const auto pool = MountInfo::zfsPool(mount);
        // The member disks are enumerated again for every zfs mount, so each dataset sees the
        // disks present at that moment.
        const auto device = pool ? VolumeResources::Device::ofPool(*pool, m_zfsMembers()) : m_deviceOf(mount);
        const auto resources = VolumeResources::from(mount, m_spaceOf(mount.mountPoint), device);
        // A mount whose resources yield no usage is left out, and the rest keep their table order.
        if (auto usage = resources.usage())
            out.push_back(std::move(*usage));
    }
    return out;
}

VolumeReader::MountPoints MountTableReader::mountPoints()
{
    VolumeReader::MountPoints out;
    const auto text = readFile(m_tablePath, kMaxTableBytes);
    if (!text)
        return out;
    const auto entries = MountInfo::parse(*text);
    // A network or FUSE server that stops answering would hang whoever watches it.
    const auto unreliable = [](const MountInfo::Entry& mount) {
        return MountInfo::isNetwork(mount) || MountInfo::isFuse(mount.fsType);
    };
    for (const auto& mount : MountInfo::volumes(entries))
        if (mount.mountPoint != "/" && !unreliable(mount))
            out.volumes.push_back(mount.mountPoint);
    // This pass goes over all entries, not the filtered volumes, so a network or FUSE mount is
    // reported even where volumes() drops it.
    for (const auto& mount : entries)
        if (unreliable(mount))
            out.unreliable.push_back(mount.mountPoint);
    return out;
}
