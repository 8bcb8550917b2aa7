/*
 * Reduces the text of a mount table to the few mounts that stand for volumes. parse() splits and
 * checks each line and decodes its fields into entries that own their strings, so the text need
 * not outlive the call. volumes() then drops hidden entries and merges those that share a device
 * key. isNetwork, isReadOnly and isFuse judge one entry or type by themselves and take no part in
 * that choice. No state is kept between calls.
 */
#include "core/system/MountInfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

template <typename T>
bool parseNumber(std::string_view text, T& out)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The number must fill the whole field: "12x" is refused, as is a value too large for T or a
    // minus sign when T is unsigned.
    return error == std::errc() && end == text.data() + text.size();
}

// Runs of blanks yield no empty fields. The views point into the line and are still escaped;
// decoding before the split would break a path holding \040 into two fields.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            break;
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        out.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

bool isUnder(std::string_view path, std::string_view folder)
{
    // The byte after the folder must be a slash, so "/runner" is not under "/run". The folder has
    // to be given without a trailing slash.
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool hasOption(std::string_view options, std::string_view option)
{
    std::size_t pos = 0;
    while (pos <= options.size()) {
        const std::size_t end = std::min(options.find(',', pos), options.size());
        // Whole items are compared: "ro" is not found in "rw,errors=remount-ro", whose items are
        // "rw" and "errors=remount-ro".
        if (options.substr(pos, end - pos) == option)
            return true;
        pos = end + 1;
    }
    return false;
}

} // namespace

namespace MountInfo {

std::string unescaped(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            // \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Three octal digits can reach 511, hence
            // the mask to one byte.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value & 0xFF));
            // Together with the loop's own step this passes all four bytes, so a backslash decoded
            // from \134 is never read again as the start of another escape.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<Entry> parse(std::string_view text)
{
    std::vector<Entry> entries;
    std::size_t pos = 0;
    // The limit counts entries kept; skipped lines do not use it up.
    while (pos < text.size() && entries.size() < kMaxEntries) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        const auto f = fields(line);
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        const auto separator = std::find(f.begin(), f.end(), std::string_view("-"));
        // Optional fields vary in number, so the tail is located from the "-". The least is six
        // fields, the "-" and three more, as in "41 22 8:1 / /data rw - ext4 /dev/sda1 rw"; this
        // check is what makes f[0] to f[5] and separator[1] to separator[3] valid.
        if (f.size() < 10 || separator == f.end() || separator - f.begin() < 6 || f.end() - separator < 4)
            continue;
        Entry e;
        const auto colon = f[2].find(':');
        if (colon == std::string_view::npos || !parseNumber(f[0], e.mountID) || !parseNumber(f[1], e.parentID)
            || !parseNumber(f[2].substr(0, colon), e.major) || !parseNumber(f[2].substr(colon + 1), e.minor))
            continue;
        e.root = unescaped(f[3]);
        e.mountPoint = unescaped(f[4]);
        e.options = unescaped(f[5]);
        e.fsType = unescaped(separator[1]);
        e.source = unescaped(separator[2]);
        e.superOptions = unescaped(separator[3]);
        // The later folder and depth tests work on absolute paths.
        if (e.mountPoint.empty() || e.mountPoint.front() != '/')
            continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

bool isHidden(const Entry& entry)
{
    static constexpr std::array<std::string_view, 34> kPseudo = {
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "overlay", "squashfs", "cgroup", "cgroup2", "bpf",
        "fuse.portal", "securityfs", "debugfs", "tracefs", "pstore", "efivarfs", "mqueue", "hugetlbfs",
        "configfs", "fusectl", "autofs", "binfmt_misc", "ramfs", "nsfs", "rpc_pipefs", "selinuxfs",
        "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.snapfuse", "nfsd", "aufs", "shm", "none", "iso9660.hidden",
    };
    if (std::find(kPseudo.begin(), kPseudo.end(), entry.fsType) != kPseudo.end())
        return true;
    const std::string_view path = entry.mountPoint;
    // Paths under /run are settled here: "/run/media/disk" is kept, "/run/user/1000" hidden.
    if (isUnder(path, "/run"))
        return !isUnder(path, "/run/media");
    for (std::string_view folder : { "/proc", "/sys", "/dev", "/snap", "/var/lib/snapd" })
        if (isUnder(path, folder))
            return true;
    return false;
}

bool isRemote(std::string_view fsType)
{
    static constexpr std::array<std::string_view, 17> kRemote = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "ceph", "fuse.ceph", "davfs",
        "fuse.davfs2", "glusterfs", "fuse.glusterfs", "afs", "lustre", "fuse.rclone",
    };
    return std::find(kRemote.begin(), kRemote.end(), fsType) != kRemote.end();
}

bool isNetwork(const Entry& entry)
{
    if (isRemote(entry.fsType))
        return true;
    const std::string_view source = entry.source;
    // A source starting with two slashes is decided here, before the colon test: "//host/share" is
    // a network source, "//" and "///x" are not.
    if (source.starts_with("//"))
        return source.size() > 2 && source[2] != '/';
    // "host:/path", "user@host:path", "remote:": a name before the first colon, no
    // slash before it (a block device "/dev/..." or a zfs dataset "pool/home" has one).
    const std::size_t colon = source.find(':');
    return colon != std::string_view::npos && colon > 0 && source.substr(0, colon).find('/') == std::string_view::npos;
}

bool isReadOnly(const Entry& entry)
{
    return hasOption(entry.options, "ro") || hasOption(entry.superOptions, "ro");
}

std::optional<std::string> zfsPool(const Entry& entry)
{
    if (entry.fsType != "zfs" || entry.source.empty() || entry.source.front() == '/')
        return std::nullopt;
    // Without a slash find gives npos and substr returns the whole source, so a dataset "tank" is
    // its own pool.
    return entry.source.substr(0, entry.source.find('/'));
}

std::vector<std::string> deviceKeys(const Entry& entry)
{
    std::vector<std::string> keys;
    // btrfs subvolumes and every zfs dataset show an anonymous 0:N of their own: the
    // block device in the source field, or the pool, is what they share.
    if (entry.source.starts_with("/dev/"))
        keys.push_back("source " + entry.source);
    else if (const auto pool = zfsPool(entry))
        keys.push_back("zfs " + *pool);
    // A mount of /dev/sda1 on 8:1 gets "source /dev/sda1" and "device 8:1". The second key still
    // ties two mounts together when their source fields name the same device differently.
    if (entry.major != 0)
        keys.push_back("device " + std::to_string(entry.major) + ":" + std::to_string(entry.minor));
    return keys;
}

bool isFuse(std::string_view fsType)
{
    return fsType.starts_with("fuse") && fsType != "fusectl";
}

std::vector<Entry> volumes(const std::vector<Entry>& entries)
{
    std::vector<Entry> out;
    // Device key -> index in out. Mounts without a key (network and pseudo file
    // systems) are never merged.
    std::map<std::string, std::size_t> byDevice;
    // "/" holds a slash but counts as depth 0, "/home" as 1 and "/mnt/a" as 2; without the
    // subtraction "/" would tie with "/home".
    const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/') - (path == "/"); };
    // Of one file system's mounts, the one that stands for it: its root mounted, else
    // the mount nearest the top of the tree, else the first.
    const auto better = [&](const Entry& candidate, const Entry& kept) {
        if ((candidate.root == "/") != (kept.root == "/"))
            return candidate.root == "/";
        return depth(candidate.mountPoint) < depth(kept.mountPoint);
    };
    for (const auto& entry : entries) {
        if (isHidden(entry))
            continue;
        const auto keys = deviceKeys(entry);
        std::optional<std::size_t> index;
        for (const auto& key : keys)
            if (const auto it = byDevice.find(key); it != byDevice.end() && !index)
                index = it->second;
        if (index) {
            // The better mount takes over the slot of the one it replaces, so indexes in byDevice
            // stay valid and the order of first appearance holds.
            if (better(entry, out[*index]))
                out[*index] = entry;
        } else {
            index = out.size();
            out.push_back(entry);
        }
        // The keys are registered even when the mount itself was not kept, so a later mount
        // sharing only one of them still joins the group. emplace leaves a key that is already
        // known at its first index.
        for (const auto& key : keys)
            byDevice.emplace(key, *index);
    }
    return out;
}

} // namespace MountInfo
