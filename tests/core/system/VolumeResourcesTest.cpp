/*
 * Checks the path from raw mount data to a usage entry: a mount, its statvfs figures and what is
 * known of the device are combined into resources, and usage then either yields an entry or
 * nothing when the volume is to be skipped. The early tests fill the resources by hand to reach
 * single rules, the later ones go through from. Names, capacities and the internal flag each have
 * their own fallbacks.
 */
#include "core/system/VolumeResources.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A writable local mount unless the arguments say otherwise. The super options stay at rw, so a
// read-only case here is decided by the mount options alone.
MountInfo::Entry mount(std::string point, std::string type = "ext4", std::string options = "rw")
{
    MountInfo::Entry e;
    e.mountPoint = std::move(point);
    e.fsType = std::move(type);
    e.options = std::move(options);
    e.superOptions = "rw";
    e.major = 8;
    return e;
}

// 1000 blocks in total and 250 available, at 4096 bytes each, not read-only: 4096000 and 1024000
// bytes.
const VolumeResources::Space kSpace {1000, 250, 4096, false};

} // namespace

TEST(VolumeResourcesTest, KeptOrSkipped)
{
    struct Case {
        const char* what;
        VolumeResources resources;
        bool kept;
    };
    VolumeResources good;
    good.path = "/x";
    good.totalCapacity = 100;
    good.isLocal = true;
    // Works on a copy of the good volume, so each case differs from it in one field and a wrong
    // result points at that field.
    auto with = [&](auto change) {
        VolumeResources r = good;
        change(r);
        return r;
    };
    // The two flags treat a missing value differently: an unknown local flag skips the volume,
    // while an unknown read-only flag counts as writable.
    const Case kCases[] = {
        {"local, writable, sized", good, true},
        {"local flag missing", with([](auto& r) { r.isLocal.reset(); }), false},
        {"network", with([](auto& r) { r.isLocal = false; }), false},
        {"read-only", with([](auto& r) { r.isReadOnly = true; }), false},
        {"read-only flag missing", with([](auto& r) { r.isReadOnly.reset(); }), true},
        {"total 0", with([](auto& r) { r.totalCapacity = 0; }), false},
        {"total negative", with([](auto& r) { r.totalCapacity = -1; }), false},
        {"no total", with([](auto& r) { r.totalCapacity.reset(); }), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.resources.usage().has_value(), c.kept);
    }
}

TEST(VolumeResourcesTest, FallbacksOfTheUsage)
{
    VolumeResources r;
    r.path = "/media/a/Backup";
    r.totalCapacity = 1000;
    r.isLocal = true;
    r.availableCapacity = 300;
    r.availableCapacityForImportantUsage = 0; // below 1: the plain figure
    // With no uuid the path serves as the id, with no name the last path component is used, and an
    // unknown internal flag reads as external.
    auto v = *r.usage();
    EXPECT_EQ(v, (VolumeUsage {"/media/a/Backup", "Backup", 1000, 300, false}));
    // At 1 or more this figure is preferred, so 200 is reported although the plain figure is still
    // 300.
    r.availableCapacityForImportantUsage = 200;
    r.uuid = "1234-ABCD";
    r.name = "BACKUP";
    r.isInternal = true;
    EXPECT_EQ(*r.usage(), (VolumeUsage {"1234-ABCD", "BACKUP", 1000, 200, true}));
    r.availableCapacity.reset();
    r.availableCapacityForImportantUsage.reset();
    // Missing free space does not skip the volume the way a missing total does; it is reported as
    // 0.
    EXPECT_EQ(r.usage()->available, 0);
}

TEST(VolumeResourcesTest, RootAndPathNames)
{
    VolumeResources r;
    r.totalCapacity = 10;
    r.isLocal = true;
    r.path = "/media/My\nDisk\x01";
    EXPECT_EQ(r.usage()->name, "My Disk"); // a line break in a mount point never reaches a title
    // Nothing is left of this name once the control character is gone, so the name falls back to a
    // slash instead of being empty.
    r.path = "/media/\x01";
    EXPECT_EQ(r.usage()->name, "/");
    EXPECT_EQ(VolumeResources::lastPathComponent("/"), "/");
    EXPECT_EQ(VolumeResources::lastPathComponent("//"), "/");
    EXPECT_EQ(VolumeResources::lastPathComponent("/media/a/My Disk"), "My Disk");
    // A trailing slash does not count as an empty last component.
    EXPECT_EQ(VolumeResources::lastPathComponent("/media/a/USB/"), "USB");
}

TEST(VolumeResourcesTest, FromMountStatvfsAndDevice)
{
    VolumeResources::Device device;
    device.uuid = "c0ffee";
    device.label = "Data\x01\x1b[31m"; // control characters from a label do not reach a card
    device.removable = false;
    device.sysPath = "/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1";
    const auto r = VolumeResources::from(mount("/data"), kSpace, device);
    EXPECT_EQ(r.totalCapacity, 4096000);
    EXPECT_EQ(r.availableCapacityForImportantUsage, 1024000);
    // The two control characters in a row become a single space, and the printable rest of the
    // sequence stays.
    EXPECT_EQ(*r.usage(), (VolumeUsage {"c0ffee", "Data [31m", 4096000, 1024000, true}));

    // Network and read-only mounts, and a read-only statvfs, are skipped.
    EXPECT_FALSE(VolumeResources::from(mount("/n", "nfs4"), kSpace, {}).usage());
    EXPECT_FALSE(VolumeResources::from(mount("/r", "ext4", "ro,relatime"), kSpace, {}).usage());
    auto readOnly = kSpace;
    readOnly.readOnly = true;
    EXPECT_FALSE(VolumeResources::from(mount("/r"), readOnly, {}).usage());
    // No statvfs answer: no capacity, skipped.
    EXPECT_FALSE(VolumeResources::from(mount("/gone"), std::nullopt, {}).usage());
    // Sizes beyond 64 bits are not wrapped into small ones.
    const VolumeResources::Space huge {std::numeric_limits<std::uint64_t>::max(), 5, 4096, false};
    // The largest 64-bit count times 4096 cannot be held, so the volume is dropped rather than
    // shown with a wrong size.
    EXPECT_FALSE(VolumeResources::from(mount("/huge"), huge, {}).usage());
    // Nothing known of the device: external by default.
    EXPECT_FALSE(VolumeResources::from(mount("/x"), kSpace, {}).usage()->isInternal);
}

TEST(VolumeResourcesTest, InternalOrExternalDevice)
{
    // One device is changed step by step, so the order matters: removable stays false from the
    // second check to the end, and the later answers come from the bus or the path overriding it.
    VolumeResources::Device d;
    EXPECT_EQ(d.isInternal(), std::nullopt);
    d.removable = true;
    EXPECT_EQ(d.isInternal(), false);
    d.removable = false;
    EXPECT_EQ(d.isInternal(), true);
    d.bus = "usb";
    EXPECT_EQ(d.isInternal(), false);
    d.bus.reset();
    // With the bus unset again, the usb2 part of the path is what makes the device external.
    d.sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    EXPECT_EQ(d.isInternal(), false);
    d.sysPath = "/sys/devices/virtual/block/loop0";
    EXPECT_EQ(d.isInternal(), false);
    d.sysPath = "/sys/devices/virtual/block/dm-0"; // an encrypted or LVM volume stays internal
    EXPECT_EQ(d.isInternal(), true);
}
