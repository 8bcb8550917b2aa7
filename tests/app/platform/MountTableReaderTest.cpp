#include "app/platform/MountTableReader.h"

#include "core/system/DiskPolicy.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A mount table written by the test, whose mount points are folders of its own,
// with a statvfs and a device lookup answered by the test.
class MountTableReaderTest : public ::testing::Test {
protected:
    MountTableReader reader()
    {
        return MountTableReader(
            folder / "mountinfo",
            [this](const std::string& path) -> std::optional<VolumeResources::Space> {
                asked.push_back(path);
                const auto it = spaces.find(path);
                if (it == spaces.end())
                    return std::nullopt;
                return it->second;
            },
            [](const MountInfo::Entry& mount) {
                VolumeResources::Device d;
                if (mount.major == 8 && mount.minor == 1) {
                    d.uuid = "UUID-8-1";
                    d.label = "Backup";
                    d.removable = true;
                }
                if (mount.major == 254)
                    d.removable = false;
                // A laptop's btrfs disk, known by its block device only.
                if (mount.source == "/dev/nvme0n1p2") {
                    d.uuid = "UUID-BTRFS";
                    d.removable = false;
                    d.sysPath = "/sys/devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/nvme0n1p2";
                }
                return d;
            });
    }

    TempFolder folder;
    std::map<std::string, VolumeResources::Space> spaces;
    std::vector<std::string> asked;
};

} // namespace

TEST_F(MountTableReaderTest, MountsAppearAndVanish)
{
    spaces["/"] = {1000, 300, 4096, false};
    spaces["/media/a/My Disk"] = {1000, 50, 4096, false};
    folder.write("mountinfo", "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
    auto r = reader();
    auto volumes = r.read();
    ASSERT_EQ(volumes.size(), 1u);
    // Without a label the root is called by its path.
    EXPECT_EQ(volumes[0], (VolumeUsage {"/", "/", 4096000, 1228800, true}));
    EXPECT_TRUE(r.mountPoints().volumes.empty());

    folder.write("mountinfo", "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                              "40 28 8:1 / /media/a/My\\040Disk rw,nosuid - vfat /dev/sdb1 rw\n");
    volumes = r.read();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[1], (VolumeUsage {"UUID-8-1", "Backup", 4096000, 204800, false}));
    EXPECT_EQ(r.mountPoints().volumes, std::vector<std::string> {"/media/a/My Disk"});

    folder.write("mountinfo", "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
    EXPECT_EQ(r.read().size(), 1u);
}

TEST_F(MountTableReaderTest, ReadOnlyRemoteAndPseudoMountsAreIgnoredUnasked)
{
    spaces["/"] = {1000, 300, 4096, false};
    spaces["/mnt/ro"] = {1000, 300, 4096, false};
    spaces["/mnt/share"] = {1000, 300, 4096, false};
    folder.write("mountinfo", "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                              "41 28 7:1 / /mnt/ro ro,relatime - ext4 /dev/loop1 ro\n"
                              "42 28 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                              "43 28 0:51 / /proc rw - proc proc rw\n"
                              "44 28 0:52 / /tmp rw - tmpfs tmpfs rw\n");
    auto r = reader();
    const auto volumes = r.read();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].id, "/");
    // A network server that stopped answering would block statvfs: never asked.
    EXPECT_EQ(asked, std::vector<std::string> {"/"});
}

TEST_F(MountTableReaderTest, BtrfsRootWithHomeSubvolumeIsOneInternalVolume)
{
    // The default layout of several distributions: both mounts show anonymous 0:N
    // numbers; the block device is in the source field.
    spaces["/"] = {1000, 90, 4096, false};
    spaces["/home"] = {1000, 90, 4096, false};
    folder.write("mountinfo", "28 1 0:26 /@ / rw,relatime - btrfs /dev/nvme0n1p2 rw,subvol=/@\n"
                              "40 28 0:26 /@home /home rw,relatime - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n");
    auto r = reader();
    const auto volumes = r.read();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0], (VolumeUsage {"UUID-BTRFS", "/", 4096000, 368640, true}));
    EXPECT_EQ(r.mountPoints().volumes, std::vector<std::string> {});

    // 91 % used: one card, for the internal disk, not two "externaldrive" ones.
    DiskPolicy policy(0.8, DiskPolicy::kDefaultHysteresis, DiskPolicy::kDefaultReopenStep);
    const auto commands = policy.observe(volumes);
    ASSERT_EQ(commands.size(), 1u);
    const auto* post = commands[0].as<Command::Post>();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->widget.symbol, "internaldrive");
}

TEST(MountTableReaderZfsTest, APoolIsInternalWhenEveryMemberDiskIs)
{
    // A zfs root and /home of one pool, a second pool on a USB disk; udev marks each
    // pool's partitions zfs_member with the pool's name as their label.
    const VolumeResources::Device nvme {"1111", "rpool", false, std::nullopt,
                                        "/sys/devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/nvme0n1p3"};
    const VolumeResources::Device sata {"1111", "rpool", false, "ata",
                                        "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1"};
    const VolumeResources::Device usb {"2222", "tank", false, "usb",
                                       "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdb/sdb1"};
    const VolumeResources::Device usbInRpool {"1111", "rpool", false, "usb", usb.sysPath};
    struct Case {
        const char* name;
        std::vector<VolumeResources::Device> members;
        std::vector<VolumeUsage> volumes;
    };
    const Case cases[] = {
        {"internal mirror", {usb, nvme, sata},
         {{"1111", "rpool", 4096000, 368640, true}, {"2222", "tank", 4096000, 4096000, false}}},
        {"one member on USB", {nvme, usbInRpool, usb},
         {{"1111", "rpool", 4096000, 368640, false}, {"2222", "tank", 4096000, 4096000, false}}},
        {"no udev", {}, {{"/", "/", 4096000, 368640, false}, {"/tank", "tank", 4096000, 4096000, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("mountinfo", "28 1 0:50 / / rw - zfs rpool/ROOT/debian rw,xattr\n"
                                  "40 28 0:51 / /home rw - zfs rpool/home rw,xattr\n"
                                  "41 28 0:52 / /tank rw - zfs tank rw,xattr\n");
        MountTableReader r(
            folder / "mountinfo",
            [](const std::string& path) -> std::optional<VolumeResources::Space> {
                return VolumeResources::Space {1000, path == "/tank" ? 1000u : 90u, 4096, false};
            },
            [](const MountInfo::Entry&) { return VolumeResources::Device {}; }, [&] { return c.members; });
        EXPECT_EQ(r.read(), c.volumes);
    }
}

TEST_F(MountTableReaderTest, NetworkAndFuseMountsAreNeverCopyFolders)
{
    folder.write("mountinfo", "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                              "42 28 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                              "43 28 0:51 / /home/a/remote rw - fuse.sshfs a@host:/ rw\n"
                              "44 28 0:52 / /home/a/cloud rw - fuse.rclone drive: rw\n"
                              "45 28 0:53 / /mnt/f rw - fuse f rw\n"
                              "46 28 8:1 / /media/a/NTFS rw - fuseblk /dev/sdb1 rw\n"
                              "47 28 0:54 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                              "48 28 0:55 / /media/a/ftp rw - fuse.curlftpfs ftp.example.org:/pub rw\n"
                              "49 28 8:2 / /media/a/Local rw - ext4 /dev/sdb2 rw\n");
    auto r = reader();
    // An ntfs-3g disk is served by a process that may hang like any FUSE server.
    EXPECT_EQ(r.mountPoints().volumes, std::vector<std::string> {"/media/a/Local"});
    // Hidden ones too: a folder of SORVANE_COPY_FOLDERS may lie under any of them.
    EXPECT_EQ(r.mountPoints().unreliable,
              (std::vector<std::string> {"/mnt/share", "/home/a/remote", "/home/a/cloud", "/mnt/f", "/media/a/NTFS",
                                         "/run/user/1000/gvfs", "/media/a/ftp"}));
}

TEST_F(MountTableReaderTest, FuseDiskHasItsSpaceAndANetworkSourceHasNone)
{
    // ntfs-3g's disk is a local volume (its statvfs runs on the worker with the
    // rest); a FUSE client whose source names a server is never asked.
    spaces["/media/a/NTFS"] = {1000, 100, 4096, false};
    spaces["/media/a/ftp"] = {1000, 100, 4096, false};
    folder.write("mountinfo", "46 28 8:1 / /media/a/NTFS rw - fuseblk /dev/sdb1 rw\n"
                              "48 28 0:55 / /media/a/ftp rw - fuse.curlftpfs ftp.example.org:/pub rw\n");
    auto r = reader();
    const auto volumes = r.read();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "Backup");
    EXPECT_EQ(asked, std::vector<std::string> {"/media/a/NTFS"});
}

TEST_F(MountTableReaderTest, UnreadableOrBrokenTable)
{
    auto r = reader();
    EXPECT_TRUE(r.read().empty()); // no file
    folder.write("mountinfo", std::string("\0\0\xff garbage\n\n- - -\n", 20));
    EXPECT_TRUE(r.read().empty());
    spaces["/gone"] = {};
    folder.write("mountinfo", "28 1 254:0 / /gone rw - ext4 /dev/vda rw\n");
    EXPECT_TRUE(r.read().empty()); // a total of 0 is never listed
}

TEST(MountTableReaderRealTest, ThisMachine)
{
    // The real table, statvfs and udev: whatever the machine has, the root is
    // among the volumes when it is writable, and nothing crashes without udevd.
    MountTableReader r;
    const auto volumes = r.read();
    for (const auto& v : volumes) {
        EXPECT_GT(v.total, 0);
        EXPECT_FALSE(v.name.empty());
    }
    EXPECT_TRUE(MountTableReader::statvfsSpace("/").has_value());
    EXPECT_FALSE(MountTableReader::statvfsSpace("/no/such/path").has_value());
}
