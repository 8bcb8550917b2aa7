/*
 * Checks which folders CopyWatchList::folders returns and in what order, with a callback over a
 * set of paths standing in for the file system.
 */
#include "core/system/CopyWatchList.h"

#include <gtest/gtest.h>

#include <set>

TEST(CopyWatchListTest, StandardFoldersHomeVolumesThenExtras)
{
    const std::set<std::string> directories = {
        "/Users/a/Downloads", "/Users/a/Desktop", "/Users/a/Documents", "/Users/a/Pictures", "/Users/a/Movies",
        "/Users/a/Music", "/Users/a", "/Volumes/X", "/tmp/in", "/tmp/out", "/tmp/out/"};
    const auto isDirectory = [&](const std::string& path) { return directories.count(path) > 0; };

    // Downloads is both a standard folder and an extra; it comes once and keeps its earlier place.
    // /tmp/out passes the directory test too but is in none of the lists, so it does not appear.
    EXPECT_EQ(CopyWatchList::folders("/Users/a", {"/Volumes/X"}, {"/Users/a/Downloads", "/tmp/in"}, isDirectory),
              (std::vector<std::string> {"/Users/a/Downloads", "/Users/a/Desktop", "/Users/a/Documents",
                                         "/Users/a/Pictures", "/Users/a/Movies", "/Users/a/Music", "/Users/a",
                                         "/Volumes/X", "/tmp/in"}));

    // Missing folders are left out; paths compare as exact strings.
    std::set<std::string> fewer = {"/Users/a/Desktop", "/Users/a", "/tmp/out", "/tmp/out/"};
    // The trailing slash makes "/tmp/out/" a path of its own, so both forms stay, while the third
    // entry equals the first and is dropped.
    EXPECT_EQ(CopyWatchList::folders("/Users/a", {"/gone"}, {"/tmp/out", "/tmp/out/", "/tmp/out"},
                                     [&](const std::string& p) { return fewer.count(p) > 0; }),
              (std::vector<std::string> {"/Users/a/Desktop", "/Users/a", "/tmp/out", "/tmp/out/"}));

    EXPECT_TRUE(CopyWatchList::folders("/Users/a", {}, {}, [](const std::string&) { return false; }).empty());
}
