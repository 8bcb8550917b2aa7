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
    // A folder by hand, so one that cannot be read (gone meanwhile, a path too long,
    // out of descriptors) loses only itself, never the files after it.
    std::vector<fs::path> files;
    std::vector<fs::path> folders {root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            std::error_code entryError;
            if (it->is_directory(entryError) && !it->is_symlink(entryError) && !entryError) {
                folders.push_back(it->path());
                continue;
            }
            const fs::path& path = it->path();
            if (!path.filename().string().starts_with("local_") || path.extension() != ".json")
                continue;
            if (!it->is_regular_file(entryError) || it->file_size(entryError) > kMaxFileBytes || entryError)
                continue;
            files.push_back(path);
        }
    }
    // Directory order differs between file systems; path order makes the
    // choice among equal sessions the same everywhere.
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
