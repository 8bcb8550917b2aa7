#pragma once

#include <functional>
#include <string>
#include <vector>

// Which folders the copy watcher follows.
namespace CopyWatchList {

// The candidates in this order: home + "/" + Downloads, Desktop, Documents,
// Pictures, Movies, Music; home itself; the volume paths; the extra paths. A
// candidate is kept when `isDirectory` says so and the same string was not kept
// before. Paths compare as exact strings: "/a/" and "/a" are two paths.
[[nodiscard]] std::vector<std::string> folders(const std::string& home, const std::vector<std::string>& volumes,
                                               const std::vector<std::string>& extra,
                                               const std::function<bool(const std::string&)>& isDirectory);

} // namespace CopyWatchList
