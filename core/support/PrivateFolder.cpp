#include "core/support/PrivateFolder.h"

#include <cerrno>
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

} // namespace PrivateFolder
