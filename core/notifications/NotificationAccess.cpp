#include "core/notifications/NotificationAccess.h"

#include "core/paths/HUDPaths.h"
#include "core/support/AtomicFile.h"
#include "core/support/PrivateFolder.h"
#include "core/support/ThreadChecker.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> g_open;

// The thread of the held folder and the grants: the first one that touches them.
[[maybe_unused]] const ThreadChecker& stateThread()
{
    static const ThreadChecker checker;
    return checker;
}

bool isReadableFolder(const std::string& folder)
{
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), R_OK | X_OK) == 0;
}

NotificationAccess::Grants plainGrants()
{
    return {isReadableFolder, [](const std::string&) {}};
}

NotificationAccess::Grants& grants()
{
    static NotificationAccess::Grants g = plainGrants();
    return g;
}

// The user database's home of the real user id, else HOME, else "/".
std::string userHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] != '\0')
        return found->pw_dir;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return home;
    return "/";
}

// The absolute path with symbolic links resolved as far as the path exists,
// "." and ".." removed and no trailing slash.
std::string canonical(const std::string& path)
{
    std::error_code error;
    fs::path p = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        p = fs::absolute(path, error).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// A failure worded as std::system_error words it: the step, then the system's reason.
Error failure(std::error_code code, const std::string& step)
{
    return {code, step + ": " + code.message()};
}

// The bookmark of a folder: its canonical path, for a folder that exists.
Result<std::string> bookmarkOf(const std::string& folder)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    if (error)
        return failure(error, "cannot make a bookmark of " + folder);
    return resolved.string();
}

// The folder a bookmark names, and whether it now resolves elsewhere.
std::optional<std::pair<std::string, bool>> resolve(const std::string& path)
{
    const auto bytes = AtomicFile::read(path);
    if (!bytes || bytes->empty() || bytes->front() != '/')
        return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::canonical(*bytes, error);
    if (error || !fs::is_directory(resolved, error))
        return std::nullopt;
    return std::pair{resolved.string(), resolved.string() != *bytes};
}

} // namespace

namespace NotificationAccess {

std::string folder()
{
    return userHome() + "/Library/Group Containers/group.com.apple.usernoted";
}

std::string bookmarkPath()
{
    return HUDPaths::folder() + "/notifications.bookmark";
}

bool isRightFolder(const std::string& chosen, const std::string& expected)
{
    const std::string c = canonical(chosen);
    const std::string e = canonical(expected);
    return c == e || c == e + "/db2";
}

Result<void> remember(const std::string& chosenFolder, const std::string& path)
{
    auto bookmark = bookmarkOf(chosenFolder);
    if (!bookmark)
        return std::move(bookmark).error();
    const fs::path parent = fs::path(path).parent_path();
    if (auto made = PrivateFolder::create(parent); !made)
        return failure(made.error().error, "cannot create " + made.error().at.string());
    // The save logs its own reason once; the setup window words this one.
    if (!AtomicFile::save(path, *bookmark, "the notification folder", 0600))
        return failure(std::make_error_code(std::errc::io_error), "cannot write " + path);
    return {};
}

std::optional<std::string> recalled(const std::string& path)
{
    const auto found = resolve(path);
    if (!found)
        return std::nullopt;
    // A bookmark that cannot be rewritten still finds the folder this time.
    if (found->second)
        (void)remember(found->first, path);
    return found->first;
}

bool start(const std::optional<std::string>& chosenFolder, const std::string& bookmark)
{
    SORVANE_CHECK_THREAD(stateThread());
    std::string u;
    if (chosenFolder) {
        u = *chosenFolder;
    } else {
        const auto found = recalled(bookmark);
        if (!found)
            return false;
        u = *found;
    }
    if (g_open && *g_open == u)
        return true;
    if (g_open)
        grants().end(*g_open);
    g_open.reset();
    if (grants().begin(u))
        g_open = u;
    return g_open.has_value();
}

std::optional<std::string> held()
{
    SORVANE_CHECK_THREAD(stateThread());
    return g_open;
}

bool isReadable(const std::string& path)
{
    // Asked of the permissions, never by opening: closing a descriptor of the store
    // would drop every lock this process's writer holds on it, and opening a FIFO
    // would wait.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0)
        return true;
    return errno != EPERM && errno != EACCES;
}

void setGrants(Grants g)
{
    SORVANE_CHECK_THREAD(stateThread());
    grants() = std::move(g);
}

void resetForTesting()
{
    SORVANE_CHECK_THREAD(stateThread());
    g_open.reset();
    grants() = plainGrants();
}

} // namespace NotificationAccess
