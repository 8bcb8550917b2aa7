#include "core/support/PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace PrivateFolder {

std::optional<Failure> create(const std::filesystem::path& folder)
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
    return std::nullopt;
}

} // namespace PrivateFolder
