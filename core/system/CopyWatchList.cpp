/*
 * Gathers the candidate paths in a fixed order, then filters them into a list where the first
 * occurrence keeps its place.
 */
#include "core/system/CopyWatchList.h"

#include <algorithm>

namespace CopyWatchList {

std::vector<std::string> folders(const std::string& home, const std::vector<std::string>& volumes,
                                 const std::vector<std::string>& extra,
                                 const std::function<bool(const std::string&)>& isDirectory)
{
    std::vector<std::string> candidates;
    for (const char* standard : {"Downloads", "Desktop", "Documents", "Pictures", "Movies", "Music"})
        candidates.push_back(home + "/" + standard);
    candidates.push_back(home);
    candidates.insert(candidates.end(), volumes.begin(), volumes.end());
    candidates.insert(candidates.end(), extra.begin(), extra.end());

    std::vector<std::string> kept;
    for (auto& candidate : candidates) {
        // Compared with the kept paths only, so a rejected path is tested again when it recurs.
        if (std::find(kept.begin(), kept.end(), candidate) != kept.end())
            continue;
        // Calling an empty function would throw; when none is given, nothing is kept.
        if (isDirectory && isDirectory(candidate))
            kept.push_back(std::move(candidate));
    }
    return kept;
}

} // namespace CopyWatchList
