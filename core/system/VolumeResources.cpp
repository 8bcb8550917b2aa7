/*
 * Combines a mount entry, its space figures and its block device into optional values, then sifts
 * these into a VolumeUsage. from does the arithmetic and cleaning and leaves unset what it cannot
 * give, while usage decides whether the volume is kept and what fills each gap. ofPool folds
 * several member disks into one Device, so a pool can go through from like a single disk.
 */
#include "core/system/VolumeResources.h"

#include "core/system/DeviceName.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

std::optional<std::int64_t> product(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t result = 0;
    // The builtin catches products beyond 64 unsigned bits, and the second test those that fit
    // unsigned but not signed. 250000000 blocks of 4096 bytes give 1024000000000.
    if (__builtin_mul_overflow(a, b, &result) || result > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(result);
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return DeviceName::cleaned(*text);
}

} // namespace

std::optional<bool> VolumeResources::Device::isInternal() const
{
    // A label or UUID alone says nothing about where the disk sits, so the answer then stays
    // unset.
    if (!removable && !bus && !sysPath)
        return std::nullopt;
    if (removable.value_or(false) || bus == "usb")
        return false;
    // Under a USB controller, or a loop device (a mounted disk image).
    if (sysPath && (sysPath->find("/usb") != std::string::npos || sysPath->find("/virtual/block/loop") != std::string::npos))
        return false;
    return true;
}

VolumeResources::Device VolumeResources::Device::ofPool(const std::string& pool, const std::vector<Device>& zfsMembers)
{
    std::vector<Device> members;
    std::copy_if(zfsMembers.begin(), zfsMembers.end(), std::back_inserter(members),
                 [&](const Device& m) { return m.label == pool; });
    if (members.empty())
        return {};
    // An unset isInternal equals neither true nor false, so such members match neither search and
    // are used only as the last resort.
    const auto firstWith = [&](std::optional<bool> internal) {
        return std::find_if(members.begin(), members.end(), [&](const Device& m) { return m.isInternal() == internal; });
    };
    // External members are looked for first, so one USB disk beside two internal ones makes the
    // whole pool external.
    auto chosen = firstWith(false);
    if (chosen == members.end())
        chosen = firstWith(true);
    if (chosen == members.end())
        chosen = members.begin();
    Device whole = *chosen;
    // The identity comes from the first match, whichever disk was chosen, so it does not hang on
    // the internal test.
    whole.uuid = members.front().uuid;
    whole.label = members.front().label;
    return whole;
}

VolumeResources VolumeResources::from(const MountInfo::Entry& mount, const std::optional<Space>& space,
                                      const Device& device)
{
    VolumeResources r;
    r.path = mount.mountPoint;
    r.name = nonEmpty(device.label);
    r.uuid = nonEmpty(device.uuid);
    r.isLocal = !MountInfo::isNetwork(mount);
    r.isReadOnly = MountInfo::isReadOnly(mount) || (space && space->readOnly);
    r.isInternal = device.isInternal();
    if (space) {
        r.totalCapacity = product(space->blocks, space->fragmentSize);
        const auto available = product(space->availableBlocks, space->fragmentSize);
        r.availableCapacity = available;
        r.availableCapacityForImportantUsage = available;
    }
    return r;
}

std::optional<VolumeUsage> VolumeResources::usage() const
{
    if (!isLocal.value_or(false) || isReadOnly.value_or(false) || !totalCapacity || *totalCapacity <= 0)
        return std::nullopt;
    VolumeUsage v;
    v.total = *totalCapacity;
    // A figure of 0 here does not settle the matter; the plain one is asked next.
    if (availableCapacityForImportantUsage && *availableCapacityForImportantUsage >= 1)
        v.available = *availableCapacityForImportantUsage;
    else
        v.available = availableCapacity.value_or(0);
    v.id = uuid ? *uuid : path;
    // A mount point may hold any byte but "/": its name is cleaned like a label.
    v.name = name ? *name : DeviceName::cleaned(lastPathComponent(path)).value_or("/");
    // A device of unknown placement is reported as not internal.
    v.isInternal = isInternal.value_or(false);
    return v;
}

std::string VolumeResources::lastPathComponent(const std::string& path)
{
    std::string_view p = path;
    // Keeping at least one character preserves the root: "/media/disk/" gives "disk", and "//"
    // shrinks to "/".
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    if (p == "/")
        return "/";
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}
