/*
 * Feeds Linux mountinfo text to MountInfo::parse and checks the entries that come out. Those
 * entries then go to MountInfo::volumes, which picks the mounts to show and folds several mounts
 * of one file system into one volume. The classifiers for read-only, hidden, network and FUSE
 * mounts are checked on entries filled in by hand. The input is written in the tests, not read
 * from the machine.
 */
#include "core/system/MountInfo.h"

#include <gtest/gtest.h>

namespace {

// Tests pick rows by position, 2 for the escaped disk and 9 for the mixed escapes, and count ten
// in all, so a row added or moved means changing them too. The doubled backslashes reach the
// parser as single ones.
const char* const kTable =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "40 28 8:17 / /media/a/My\\040Disk rw,nosuid master:3 - vfat /dev/sdb1 rw,uid=1000\n"
    "41 28 254:0 /home/x /srv/bind rw,relatime - ext4 /dev/vda rw\n"
    "42 28 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
    "43 28 7:1 / /mnt/cd ro,relatime - iso9660 /dev/loop1 ro\n"
    "44 24 0:5 / /dev/shm rw - tmpfs tmpfs rw\n"
    "45 28 8:33 / /run/media/a/USB rw - exfat /dev/sdc1 rw\n"
    "46 28 0:60 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "47 28 8:18 / /weird\\134path\\011tab\\999 rw - ext4 /dev/sdb2 rw\n";

} // namespace

TEST(MountInfoTest, ParsesFieldsAndEscapes)
{
    const auto entries = MountInfo::parse(kTable);
    ASSERT_EQ(entries.size(), 10u);
    // This row has the optional field master:3 before the lone dash while others have none, so the
    // type, source and super options after the dash cannot be found by a fixed column number.
    const auto& disk = entries[2];
    EXPECT_EQ(disk.mountID, 40);
    EXPECT_EQ(disk.parentID, 28);
    EXPECT_EQ(disk.major, 8u);
    EXPECT_EQ(disk.minor, 17u);
    EXPECT_EQ(disk.root, "/");
    EXPECT_EQ(disk.mountPoint, "/media/a/My Disk");
    EXPECT_EQ(disk.options, "rw,nosuid");
    EXPECT_EQ(disk.fsType, "vfat");
    EXPECT_EQ(disk.source, "/dev/sdb1");
    EXPECT_EQ(disk.superOptions, "rw,uid=1000");
    // \134 is a backslash, \011 a tab; \999 is not octal and stays.
    EXPECT_EQ(entries[9].mountPoint, "/weird\\path\ttab\\999");
}

TEST(MountInfoTest, SkipsMalformedLines)
{
    const char* const kBad[] = {
        "",
        "garbage",
        "1 2 3:4 / /a rw - ext4",                      // too few after the separator
        "x 2 3:4 / /a rw - ext4 /dev/x rw",            // id not a number
        "1 2 34 / /a rw - ext4 /dev/x rw",             // no major:minor
        "1 2 3:4 / relative rw - ext4 /dev/x rw",      // mount point not absolute
        "1 2 3:4 / /a rw ext4 /dev/x rw extra more",   // no separator
        "1 2 99999999999:4 / /a rw - ext4 /dev/x rw",  // major out of range
    };
    for (const char* line : kBad) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(MountInfo::parse(line).empty());
    }
    // One bad line among good ones costs only itself; no trailing newline is fine.
    EXPECT_EQ(MountInfo::parse("garbage\n1 2 3:4 / /a rw - ext4 /dev/x rw").size(), 1u);
}

TEST(MountInfoTest, UnescapeEdges)
{
    EXPECT_EQ(MountInfo::unescaped("a\\040b"), "a b");
    EXPECT_EQ(MountInfo::unescaped("\\04"), "\\04");
    EXPECT_EQ(MountInfo::unescaped("\\"), "\\");
    // The escape yields a NUL byte, so the expected string needs its length of 2; built from the
    // literal alone it would end at the NUL and be empty.
    EXPECT_EQ(MountInfo::unescaped("\\000x"), std::string("\0x", 2));
    // Octal 777 is 511, more than a byte holds; the low eight bits stay, 511 - 256 = 255 or 0xFF.
    EXPECT_EQ(MountInfo::unescaped("\\777"), std::string(1, static_cast<char>(0xFF)));
}

TEST(MountInfoTest, ChoosesVolumes)
{
    const auto volumes = MountInfo::volumes(MountInfo::parse(kTable));
    std::vector<std::string> points;
    for (const auto& v : volumes)
        points.push_back(v.mountPoint);
    // proc, /dev/shm and /run/user are hidden; /run/media is not; the bind mount of
    // /dev/vda is folded into "/"; network and read-only mounts stay for the reader.
    EXPECT_EQ(points, (std::vector<std::string> {"/", "/media/a/My Disk", "/mnt/share", "/mnt/cd", "/run/media/a/USB",
                                                 "/weird\\path\ttab\\999"}));
}

TEST(MountInfoTest, BindMountBeforeItsRootIsReplaced)
{
    // Both rows name device 8:1, but the first shows its directory /sub and the second its root /,
    // so the later row takes the place of the earlier one.
    const auto volumes = MountInfo::volumes(MountInfo::parse("1 0 8:1 /sub /a rw - ext4 /dev/sda1 rw\n"
                                                             "2 0 8:1 / /b rw - ext4 /dev/sda1 rw\n"));
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, "/b");
}

TEST(MountInfoTest, SubvolumesAndDatasetsFoldIntoOneVolume)
{
    struct Case {
        const char* name;
        const char* table;
        std::vector<std::string> points;
    };
    // Subvolumes of one btrfs share a device number, such as 0:26, and none of them has root /, so
    // the mount point decides: / beats /home even when it comes second. The zfs datasets have
    // numbers of their own, 0:50 to 0:52, and are joined by pool, the source up to its first
    // slash: rpool/ROOT/debian and rpool/home give rpool, while tank stands alone.
    const Case kCases[] = {
        {"btrfs root and home subvolumes of one device",
         "28 1 0:26 /@ / rw,relatime - btrfs /dev/nvme0n1p2 rw,subvol=/@\n"
         "40 28 0:26 /@home /home rw,relatime - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n"
         "41 28 0:26 /@log /var/log rw,relatime - btrfs /dev/nvme0n1p2 rw,subvol=/@log\n",
         {"/"}},
        {"the first mounted subvolume is deeper: the top one stands for the file system",
         "40 1 0:27 /@home /home rw - btrfs /dev/sda2 rw\n"
         "28 1 0:27 /@ / rw - btrfs /dev/sda2 rw\n",
         {"/"}},
        {"two btrfs file systems stay two volumes",
         "28 1 0:26 /@ / rw - btrfs /dev/sda2 rw\n"
         "50 28 0:40 / /media/a/Stick rw - btrfs /dev/sdb1 rw\n",
         {"/", "/media/a/Stick"}},
        {"zfs datasets of one pool",
         "28 1 0:50 / / rw - zfs rpool/ROOT/debian rw\n"
         "40 28 0:51 / /home rw - zfs rpool/home rw\n"
         "41 28 0:52 / /tank rw - zfs tank rw\n",
         {"/", "/tank"}},
        {"network shares of one server are not one device",
         "42 28 0:50 / /mnt/a rw - nfs4 server:/a rw\n"
         "43 28 0:51 / /mnt/b rw - nfs4 server:/b rw\n",
         {"/mnt/a", "/mnt/b"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> points;
        for (const auto& v : MountInfo::volumes(MountInfo::parse(c.table)))
            points.push_back(v.mountPoint);
        EXPECT_EQ(points, c.points);
    }
}

TEST(MountInfoTest, Classification)
{
    MountInfo::Entry e;
    e.options = "rw,relatime";
    e.superOptions = "rw";
    EXPECT_FALSE(MountInfo::isReadOnly(e));
    // The mount's own options still say rw here; ro in the options of the file system is enough.
    e.superOptions = "ro,errors=remount-ro";
    EXPECT_TRUE(MountInfo::isReadOnly(e));
    e.superOptions = "rw,errors=remount-ro"; // "remount-ro" is not "ro"
    EXPECT_FALSE(MountInfo::isReadOnly(e));
    e.mountPoint = "/running";
    EXPECT_FALSE(MountInfo::isHidden(e)); // "/run" only as a whole component
    e.mountPoint = "/run";
    EXPECT_TRUE(MountInfo::isHidden(e));
}

TEST(MountInfoTest, NetworkAndFuseByTypeAndSource)
{
    // The mount table's type and source decide, never the mount point's spelling:
    // every case is mounted at the same ordinary-looking path.
    struct Case {
        const char* fsType;
        const char* source;
        bool network;
        bool fuse;
    };
    // The two answers are independent: sshfs is both, fuseblk just FUSE, nfs just network. The
    // type alone settles 9p, whose source has no host form. Some rows look nearly remote but are
    // not: a device list with a colon, // without a host, and a colon with nothing before it.
    static constexpr Case kCases[] = {
        {"nfs4", "server:/export", true, false},
        {"nfs", "10.0.0.2:/srv", true, false},
        {"cifs", "//nas/music", true, false},
        {"smb3", "//nas/music", true, false},
        {"fuse.sshfs", "a@host:/home/a", true, true},
        {"fuse.rclone", "drive:", true, true},
        {"fuse.curlftpfs", "ftp.example.org:/pub", true, true}, // a client no list names
        {"fuse.smbnetfs", "//host/share", true, true},
        {"9p", "hostshare", true, false},
        {"fuseblk", "/dev/sdb1", false, true}, // ntfs-3g: a disk, served by a process
        {"fuse", "stuck", false, true},
        {"fuse.encfs", "encfs", false, true},
        {"fusectl", "fusectl", false, false},
        {"ext4", "/dev/nvme0n1p2", false, false},
        {"btrfs", "/dev/mapper/luks-1234", false, false},
        {"bcachefs", "/dev/sda:/dev/sdb", false, false},
        {"zfs", "rpool/ROOT/debian", false, false},
        {"ext4", "//", false, false},
        {"vfat", ":weird", false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.fsType) + " " + c.source);
        MountInfo::Entry e;
        e.mountPoint = "/home/a/Music";
        e.fsType = c.fsType;
        e.source = c.source;
        EXPECT_EQ(MountInfo::isNetwork(e), c.network);
        EXPECT_EQ(MountInfo::isFuse(e.fsType), c.fuse);
    }
}

TEST(MountInfoTest, TableIsCapped)
{
    // Every row is well formed, with its own device number and mount point, so it is the cap that
    // ends the list at kMaxEntries. The check needs a cap of at most 5000.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += std::to_string(i) + " 1 8:" + std::to_string(i) + " / /m" + std::to_string(i) + " rw - ext4 /dev/x rw\n";
    EXPECT_EQ(MountInfo::parse(text).size(), MountInfo::kMaxEntries);
}
