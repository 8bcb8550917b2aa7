#include "core/support/PrivateFolder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

Result<void, Failure> create(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (partial == partial.root_path())
            continue;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            // A umask may have taken bits away; the owner needs all three.
            ::chmod(partial.c_str(), 0700);
            continue;
        }
        if (errno != EEXIST)
            return Failure{std::error_code(errno, std::generic_category()), partial};
    }
    return {};
}

bool isPrivate(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::getuid())
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

// A walk through more links than this is a loop (the kernel's own bound, ELOOP).
constexpr int kMaxLinks = 40;

bool ownedByUserOrRoot(const struct stat& st)
{
    return st.st_uid == ::getuid() || st.st_uid == 0;
}

// Whether nobody but the user and root can add, swap or remove an entry of a folder
// on the way: the owner is one of the two and nobody else may write, unless the owner
// is root and the sticky bit keeps everyone's entries to themselves (/tmp).
const char* whyNotTrustedOnTheWay(const struct stat& st)
{
    if (!ownedByUserOrRoot(st))
        return "is a folder another user owns";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return nullptr;
    if (st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0)
        return nullptr;
    return "is a folder others can write in";
}

// The components of `path` in order, without empty ones and ".".
void pushComponents(const std::string& path, std::deque<std::string>& into, bool atFront)
{
    std::deque<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    if (atFront)
        into.insert(into.begin(), parts.begin(), parts.end());
    else
        into.insert(into.end(), parts.begin(), parts.end());
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (name == "..") {
        const auto slash = folder.rfind('/');
        return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
    }
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string reason(int error)
{
    return std::strerror(error);
}

} // namespace

Result<UniqueFD, Untrusted> openTrusted(const std::filesystem::path& folder)
{
    std::deque<std::string> left;
    if (folder.is_relative()) {
        std::error_code ec;
        const auto here = std::filesystem::current_path(ec);
        if (ec)
            return Untrusted {folder.string(), "cannot be found from the working folder: " + ec.message()};
        pushComponents(here.string(), left, false);
    }
    pushComponents(folder.string(), left, false);

    std::string reached = "/";
    UniqueFD current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (current.get() < 0 || ::fstat(current.get(), &st) != 0)
        return Untrusted {reached, "cannot be opened: " + reason(errno)};
    if (const char* why = whyNotTrustedOnTheWay(st))
        return Untrusted {reached, why};

    int links = 0;
    while (!left.empty()) {
        const std::string name = std::move(left.front());
        left.pop_front();
        const std::string at = joined(reached, name);
        // O_PATH with O_NOFOLLOW opens a link itself, so its owner and target are read
        // from the very entry that was checked.
        UniqueFD next(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0 || ::fstat(next.get(), &st) != 0)
            return Untrusted {at, "cannot be opened: " + reason(errno)};
        if (S_ISLNK(st.st_mode)) {
            if (!ownedByUserOrRoot(st))
                return Untrusted {at, "is a link of another user's"};
            if (++links > kMaxLinks)
                return Untrusted {at, "leads through too many links"};
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(next.get(), "", target, sizeof target);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
                return Untrusted {at, "is a link that cannot be read"};
            const std::string to(target, static_cast<std::size_t>(n));
            pushComponents(to, left, true);
            if (to.front() == '/') {
                current = UniqueFD(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                reached = "/";
                if (current.get() < 0)
                    return Untrusted {reached, "cannot be opened: " + reason(errno)};
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return Untrusted {at, "is not a folder"};
        if (const char* why = whyNotTrustedOnTheWay(st))
            return Untrusted {at, why};
        current = std::move(next);
        reached = at;
    }
    if (::fstat(current.get(), &st) != 0)
        return Untrusted {reached, "cannot be opened: " + reason(errno)};
    if (st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Untrusted {reached, "is not a folder only this user can write in"};
    return current;
}

} // namespace PrivateFolder
