#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mount table of /proc/self/mountinfo, parsed, and the choice of the mounts
// that stand for volumes a user would recognise. Pure: the reader hands the file's
// text in. Malformed lines are skipped; nothing throws.
namespace MountInfo {

struct Entry {
    std::int64_t mountID = 0;
    std::int64_t parentID = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string root{};        // the path inside the file system that is mounted
    std::string mountPoint{};  // unescaped: "/media/My Disk"
    std::string options{};     // per-mount options: "rw,relatime"
    std::string fsType{};      // "ext4", "fuse.sshfs"
    std::string source{};      // "/dev/sda1", "server:/export"
    std::string superOptions{};

    friend bool operator==(const Entry&, const Entry&) = default;
};

// At most this many lines are read; a table longer than that is cut.
inline constexpr std::size_t kMaxEntries = 4096;

// The entries of the text in its order. A field's octal escapes (\040 for a blank,
// \011, \012, \134) are decoded; a backslash not followed by three octal digits
// stays as it is.
[[nodiscard]] std::vector<Entry> parse(std::string_view text);

// One field with its octal escapes decoded.
[[nodiscard]] std::string unescaped(std::string_view field);

// Pseudo and virtual file systems (proc, sysfs, tmpfs, overlay, squashfs,
// cgroup...) and mounts under /proc, /sys, /dev, /run (but /run/media), /snap and
// /var/lib/snapd: never a volume.
[[nodiscard]] bool isHidden(const Entry& entry);

// Network file systems (nfs, cifs, smb3, sshfs, 9p, ceph, davfs...).
[[nodiscard]] bool isRemote(std::string_view fsType);

// A mount served over the network: a network file system type, or a source in a
// server's form, "host:/path" or "//host/share", whatever the type says (a FUSE
// client the list above does not know).
[[nodiscard]] bool isNetwork(const Entry& entry);

// The "ro" flag among the per-mount or the super-block options.
[[nodiscard]] bool isReadOnly(const Entry& entry);

// File systems served by a process through FUSE ("fuse", "fuse.sshfs", and
// "fuseblk", a disk read by ntfs-3g or exfat-fuse), which may stop answering;
// "fusectl", the kernel's own control file system, is not one.
[[nodiscard]] bool isFuse(std::string_view fsType);

// The pool of a zfs dataset's mount ("rpool" of "rpool/ROOT/debian"); none for
// another file system.
[[nodiscard]] std::optional<std::string> zfsPool(const Entry& entry);

// What ties mounts of one file system together: the block device of the source
// field ("/dev/sda2"), the zfs pool, and the device number unless anonymous (0:N).
// None for network and pseudo file systems.
[[nodiscard]] std::vector<std::string> deviceKeys(const Entry& entry);

// The mounts that stand for volumes, in table order: hidden ones left out, and of
// several mounts of one file system (bind mounts, btrfs subvolumes, zfs datasets of
// one pool), sharing any device key, only one kept: the first whose root is "/",
// else the one nearest the top of the tree, else the first.
[[nodiscard]] std::vector<Entry> volumes(const std::vector<Entry>& entries);

} // namespace MountInfo
