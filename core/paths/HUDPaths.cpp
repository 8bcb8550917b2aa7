#include "core/paths/HUDPaths.h"

#include "core/support/AtomicFile.h"
#include "core/support/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HUDPaths {

namespace {

bool entryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates `path` and any missing parents, each new one with `mode`. Errors are left
// for the caller to find when it uses the folder.
void makeFolders(const std::string& path, mode_t mode)
{
    if (path.empty())
        return;
    std::string::size_type pos = 0;
    while (true) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) == 0)
            ::chmod(prefix.c_str(), mode); // the umask may have taken bits away
        if (pos == std::string::npos)
            return;
    }
}

// Copies `source` to `target` without ever replacing or half-writing `target`: the
// bytes go to a private temporary file beside it, which is then linked in place
// (link fails when the target appeared meanwhile).
bool copyNew(const std::string& source, const std::string& target, const std::string& folder)
{
    const auto bytes = AtomicFile::read(source);
    if (!bytes)
        return false;
    std::string pattern = folder + "/.migrate-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    bool ok = true;
    const char* p = bytes->data();
    std::size_t left = bytes->size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::link(pattern.c_str(), target.c_str()) != 0)
        ok = false;
    ::unlink(pattern.c_str());
    return ok;
}

} // namespace

Environment processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

std::optional<std::string> variable(const Environment& env, const std::string& name)
{
    if (!env)
        return std::nullopt;
    auto value = env(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

std::string home(const Environment& env)
{
    if (auto value = variable(env, "HOME"))
        return *value;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result
        && result->pw_dir && result->pw_dir[0] != '\0')
        return result->pw_dir;
    return "/";
}

std::string temporary(const Environment& env)
{
    if (auto value = variable(env, "TMPDIR"))
        return *value;
    return "/tmp";
}

namespace {

// XDG base directories ignore relative values.
std::string xdgFolder(const Environment& env, const char* name, const char* fallback)
{
    if (auto value = variable(env, name); value && value->front() == '/')
        return *value;
    return home(env) + fallback;
}

} // namespace

std::string dataHome(const Environment& env)
{
    return xdgFolder(env, "XDG_DATA_HOME", "/.local/share");
}

std::string configHome(const Environment& env)
{
    return xdgFolder(env, "XDG_CONFIG_HOME", "/.config");
}

std::string folder(const Environment& env)
{
    if (auto value = variable(env, "SORVANE_HOME"))
        return *value;
    return dataHome(env) + "/Sorvane";
}

std::string socket(const Environment& env)
{
    if (auto value = variable(env, "SORVANE_SOCKET"))
        return *value;
    // The server puts the socket only in a folder of the user's own reached through
    // folders and links nobody else can change, so the shared "/tmp" (TMPDIR unset) or
    // any other TMPDIR would make the start fail; the per-user folder in /tmp comes
    // next instead.
    const auto tmp = variable(env, "TMPDIR");
    const bool tmpUsable = tmp && isPrivateFolder(*tmp) && PrivateFolder::openTrusted(*tmp).hasValue();
    return socketPath(folder(env) + "/hud.sock", tmpUsable ? *tmp : std::string());
}

std::string layout(const Environment& env)
{
    if (auto value = variable(env, "SORVANE_LAYOUT"))
        return *value;
    return folder(env) + "/layout.json";
}

std::string legacyFolder(const Environment& env)
{
    return home(env) + "/.vintrel";
}

const std::vector<std::string>& legacyFiles()
{
    static const std::vector<std::string> kFiles { "watch.json", "orb.json", "copies.json", "layout.json" };
    return kFiles;
}

std::string socketPath(const std::string& preferred, const std::string& temporary)
{
    return socketPath(preferred, temporary, ::getuid());
}

std::string socketPath(const std::string& preferred, const std::string& temporary, uid_t uid)
{
    if (preferred.size() <= kMaxSocketPathBytes)
        return preferred;
    if (!temporary.empty()) {
        auto end = temporary.find_last_not_of('/');
        const std::string base = end == std::string::npos ? std::string() : temporary.substr(0, end + 1);
        const std::string candidate = base + "/sorvane.sock";
        if (candidate.size() <= kMaxSocketPathBytes)
            return candidate;
    }
    return "/tmp/sorvane-" + std::to_string(uid) + "/hud.sock";
}

bool isPrivateFolder(const std::string& path)
{
    // The one rule for the socket's folder and for the folder the state files go to.
    return PrivateFolder::isPrivate(path);
}

std::vector<std::string> migrateLegacy(const std::optional<std::string>& from, const std::optional<std::string>& to,
                                       const Environment& env)
{
    const std::string source = from ? *from : legacyFolder(env);
    const std::string target = to ? *to : folder(env);
    std::vector<std::string> copied;
    if (!entryExists(source))
        return copied;
    for (const auto& name : legacyFiles()) {
        const std::string sourceFile = source + "/" + name;
        const std::string targetFile = target + "/" + name;
        struct stat st {};
        if (::stat(sourceFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Any entry at the target counts, a dangling link too: writing through it
        // would put the file somewhere else.
        if (entryExists(targetFile))
            continue;
        makeFolders(target, 0700);
        // Nothing goes into a support folder others may write to (the saves refuse it too).
        if (!PrivateFolder::isPrivate(target))
            break;
        if (copyNew(sourceFile, targetFile, target))
            copied.push_back(name);
    }
    return copied;
}

} // namespace HUDPaths
