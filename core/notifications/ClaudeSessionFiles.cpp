#include "core/notifications/ClaudeSessionFiles.h"

#include "core/notifications/ClaudeSessions.h"
#include "core/paths/HUDPaths.h"
#include "core/support/AtomicFile.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A session file is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

} // namespace

namespace ClaudeSessionFiles {

std::string folder()
{
    return HUDPaths::configHome() + "/Claude/claude-code-sessions";
}

std::vector<ClaudeSession> load()
{
    return load(folder());
}

std::vector<ClaudeSession> load(const std::string& root)
{
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error)
        return {};
    // Directory order differs between file systems; path order makes the
    // choice among equal sessions the same everywhere.
    std::vector<fs::path> files;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        if (!path.filename().string().starts_with("local_") || path.extension() != ".json")
            continue;
        if (!it->is_regular_file(error) || it->file_size(error) > kMaxFileBytes || error)
            continue;
        files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    std::vector<ClaudeSession> sessions;
    for (const auto& path : files) {
        const auto bytes = AtomicFile::read(path);
        if (!bytes)
            continue;
        if (auto session = ClaudeSessions::parse(*bytes))
            sessions.push_back(std::move(*session));
    }
    return sessions;
}

} // namespace ClaudeSessionFiles
