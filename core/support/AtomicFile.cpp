/*
 * Reads small files whole under a size cap, and replaces them in one step so that a reader finds
 * either the old bytes or the new. load() opens the file first and judges what it opened; read()
 * reduces the answer to bytes or nothing. save() logs what the inner write() reports, which checks
 * the folder, fills and flushes a temporary file and renames it. removeStale() recognises
 * leftovers by the name temporaryFor() gives them, so that function and temporaryPid() must change
 * together.
 */
#include "core/support/AtomicFile.h"

#include "core/support/Log.h"
#include "core/support/PrivateFolder.h"
#include "core/support/UniqueFD.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    // A bare name such as "watch.json" lies in the working directory.
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::filesystem::path temporaryFor(const std::filesystem::path& path)
{
    // Appended to the name itself, so process 412 writes "/x/watch.json" as
    // "/x/watch.json.tmp-412". Staying in the target's folder keeps both on one file system, which
    // rename needs.
    auto tmp = path;
    tmp += std::string(kTemporaryMark) + std::to_string(::getpid());
    return tmp;
}

// Exclusively, never through a link: a file planted at the name, or left by a dead
// process that had our pid, is removed first (unlink takes the entry, not its target).
int createTemporary(const std::filesystem::path& tmp, unsigned mode)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmp.c_str(), kFlags, static_cast<mode_t>(mode));
    // Tried again only once, and only if the old entry could be removed. Otherwise errno is left
    // for the caller, which reports it.
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0)
        fd = ::open(tmp.c_str(), kFlags, static_cast<mode_t>(mode));
    return fd;
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take fewer bytes than asked, and the loop then goes on from there. One that
        // takes none sets no errno, so a value is put there for the caller's lastError().
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The pid of a name "<anything>.tmp-<digits>", else 0.
pid_t temporaryPid(std::string_view name)
{
    // The last mark counts: "a.tmp-1.tmp-77" gives 77. A name that starts with its only mark has
    // no target before it and is refused.
    const auto mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0)
        return 0;
    const auto digits = name.substr(mark + kTemporaryMark.size());
    // Nine digits reach 999999999 at most, which fits a 32-bit pid_t, so the sum below cannot
    // overflow.
    if (digits.empty() || digits.size() > 9)
        return 0;
    pid_t pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace

Contents load(const std::filesystem::path& path, std::size_t maxBytes)
{
    Contents contents;
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer.
    UniqueFD fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            contents.state = Contents::State::missing;
        } else if (errno == ENXIO || errno == ENODEV) {
            contents.state = Contents::State::notRegular; // a socket or a device without a driver
        } else {
            contents.state = Contents::State::unreadable;
            contents.error = lastError();
        }
        return contents;
    }
    // Asked of the descriptor, not the path, so the file that is checked is the one that is read
    // even if the path changes meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        contents.state = Contents::State::unreadable;
        contents.error = lastError();
        return contents;
    }
    if (!S_ISREG(st.st_mode)) {
        contents.state = Contents::State::notRegular;
        return contents;
    }
    // Refuses a huge file before any memory is taken for it. The size is only a first estimate,
    // and the loop below applies the cap again to what is really read.
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        contents.state = Contents::State::tooLarge;
        return contents;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t used = 0;
    // One byte beyond the cap tells a file that grew past it while being read.
    for (;;) {
        // A file of 10 bytes fills its first buffer, which then grows to 4096 so that the next
        // read can report the end. Growth stops at maxBytes + 1; when even that is full, the loop
        // ends and the file counts as too large.
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes)
                break;
            bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.state = Contents::State::unreadable;
            contents.error = lastError();
            return contents;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes) {
        contents.state = Contents::State::tooLarge;
        return contents;
    }
    bytes.resize(used);
    contents.state = Contents::State::ok;
    contents.bytes = std::move(bytes);
    return contents;
}

std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes)
{
    auto contents = load(path, maxBytes);
    if (contents.state != Contents::State::ok)
        return std::nullopt;
    return std::move(contents.bytes);
}

std::string Failure::description() const
{
    if (step == Step::folderNotPrivate)
        return "the folder " + path.string()
            + " is not private (it must be a folder of this user that no one else can write to)";
    return path.string() + ": " + error.message();
}

std::string Failure::message() const
{
    return "could not save " + what + ": " + description();
}

std::string Failure::kind() const
{
    // Uses the numbers of the step and the error, so a full disk and a missing permission on one
    // file are logged separately, while repeats of either are not.
    return path.string() + '\n' + std::to_string(static_cast<int>(step)) + '\n' + std::to_string(error.value());
}

namespace {

Result<void, Failure> write(const std::filesystem::path& path, std::string_view bytes, std::string what,
                            unsigned mode)
{
    const auto folder = folderOf(path);
    if (!PrivateFolder::isPrivate(folder))
        return Failure{Failure::Step::folderNotPrivate, {}, folder, std::move(what)};
    const auto tmp = temporaryFor(path);
    UniqueFD fd(createTemporary(tmp, mode));
    if (fd.get() < 0)
        return Failure{Failure::Step::temporary, lastError(), path, std::move(what)};
    ::fchmod(fd.get(), static_cast<mode_t>(mode)); // the umask may have taken bits away
    // The flush must come before the rename, or a crash could leave the target's name on a file
    // whose bytes never reached the disk. close is checked as well, since some file systems report
    // a failed write only there; release() gives up ownership so that the descriptor is not closed
    // twice.
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        // Taken before the unlink, which may overwrite errno.
        const auto error = lastError();
        ::unlink(tmp.c_str());
        return Failure{Failure::Step::write, error, path, std::move(what)};
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const auto error = lastError();
        ::unlink(tmp.c_str());
        return Failure{Failure::Step::rename, error, path, std::move(what)};
    }
    return {};
}

} // namespace

Result<void, Failure> save(const std::filesystem::path& path, std::string_view bytes, std::string_view what,
                           unsigned mode)
{
    auto saved = write(path, bytes, std::string(what), mode);
    if (!saved)
        Log::writeOnce(saved.error().kind(), saved.error().message());
    return saved;
}

std::vector<std::string> removeStale(const std::filesystem::path& folder)
{
    std::vector<std::string> removed;
    struct stat st {};
    // A folder that does not exist yet is normal, and leaves here before the check below would log
    // it.
    if (::lstat(folder.c_str(), &st) != 0)
        return removed;
    if (!PrivateFolder::isPrivate(folder)) {
        const Failure failure{Failure::Step::folderNotPrivate, {}, folder, {}};
        Log::writeOnce(failure.kind(), "no state is saved: " + failure.description());
        return removed;
    }
    UniqueFD dirFD(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFD.get() < 0)
        return removed;
    DIR* dir = ::fdopendir(dirFD.get());
    if (!dir)
        return removed;
    // Released only once fdopendir has succeeded; until then dirFD still owns the descriptor. The
    // number stays usable for unlinkat until closedir.
    const int fd = dirFD.release(); // closedir closes it
    // Names are gathered first and removed after the scan, so the folder is not changed by this
    // function while readdir goes through it.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = temporaryPid(entry->d_name);
        // Zero marks a name of another form, and kill would take it as the whole process group.
        // Our own pid is passed over because a save may be under way.
        if (pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 sends nothing and only asks whether the process exists. If the pid has since
        // gone to another process, the file stays for now.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // alive, or another user's process that is alive
        stale.emplace_back(entry->d_name);
    }
    for (const auto& name : stale)
        if (::unlinkat(fd, name.c_str(), 0) == 0)
            removed.push_back(name);
    ::closedir(dir);
    return removed;
}

} // namespace AtomicFile
