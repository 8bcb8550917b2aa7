/*
 * Drives WatchFile against real files in a fresh temporary folder per case: load turns JSON into
 * an ordered list of apps, and save writes such a list back. The tests look at the folder as well
 * as the returned list, because a file that load cannot use is renamed beside its old place, which
 * leaves the path free for the next save. Failures of save are read from the returned error, by
 * step and message, together with a check that what stood on disk before is still there.
 */
#include "core/notifications/WatchFile.h"

#include "core/notifications/Bubble.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using Watched = std::vector<WatchedApp>;

// The names of the files set aside in `folder`.
std::vector<std::string> setAside(const fs::path& folder)
{
    // Directory iteration has no fixed order, so the names are sorted to give callers a stable
    // result.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

HUDPaths::Environment fakeEnv(std::map<std::string, std::string> vars)
{
    // The closure owns the map, so it stays valid after the caller's temporary is gone. A name
    // missing from the map gives nullopt, while a name mapped to "" gives an empty string, which
    // lets a test tell unset from empty.
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

TEST(WatchFileTest, DefaultPath)
{
    EXPECT_EQ(WatchFile::defaultPath(fakeEnv({ { "SORVANE_WATCH", "/w.json" }, { "SORVANE_HOME", "/s" } })), "/w.json");
    // An empty SORVANE_WATCH counts as not set, so the path is built from SORVANE_HOME instead.
    EXPECT_EQ(WatchFile::defaultPath(fakeEnv({ { "SORVANE_WATCH", "" }, { "SORVANE_HOME", "/s" } })), "/s/watch.json");
    EXPECT_EQ(WatchFile::defaultPath(fakeEnv({ { "HOME", "/h" } })),
              "/h/.local/share/Sorvane/watch.json");
}

// What a start reads, and whether the file is moved aside so the next save cannot
// overwrite it: a bad app is skipped and the rest kept; a file with nothing usable
// in it at all is kept aside.
TEST(WatchFileTest, LoadsWhatIsValidAndSetsAsideWhatIsNot)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        Watched expected;
        // True when load must rename the file. Skipping single apps does not lead to that, even if
        // none is left: what decides is whether the text parses as an object with a "watched"
        // array.
        bool setAside;
    };
    const Case kCases[] = {
        { "two apps, order and duplicates kept",
          R"({"watched":[{"bundleID":"b","name":"B"},{"name":"A","bundleID":"a","x":1},{"bundleID":"b","name":"B"}]})",
          { { "b", "B" }, { "a", "A" }, { "b", "B" } }, false },
        { "extra top-level keys", R"({"v":2,"watched":[]})", {}, false },
        { "one bad app among two good ones",
          R"({"watched":[{"bundleID":"a","name":"A"},{"bundleID":"x","name":2},{"bundleID":"b","name":"B"}]})",
          { { "a", "A" }, { "b", "B" } }, false },
        { "an app without a name", R"({"watched":[{"bundleID":"a","name":"A"},{"bundleID":"b"}]})",
          { { "a", "A" } }, false },
        { "a null name and a number as id", R"({"watched":[{"bundleID":"a","name":null},{"bundleID":1,"name":"A"},7]})",
          {}, false },
        { "an empty or blank id among good ones (it would be an empty place in the orb)",
          R"({"watched":[{"bundleID":"","name":"Empty"},{"bundleID":"a","name":"A"},{"bundleID":" \t\u2003","name":"B"}]})",
          { { "a", "A" } }, false },
        { "no watched key", R"({"apps":[{"bundleID":"a","name":"A"}]})", {}, true },
        { "watched not an array", R"({"watched":{"bundleID":"a","name":"A"}})", {}, true },
        { "top-level array", R"([{"bundleID":"a","name":"A"}])", {}, true },
        { "malformed", R"({"watched":[)", {}, true },
        { "trailing junk", R"({"watched":[{"bundleID":"a","name":"A"}]} junk)", {}, true },
        { "empty file", "", {}, true },
        { "missing file", nullptr, {}, false },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        // A null content writes nothing, whereas "" creates a file of zero bytes. The two differ:
        // the empty file is set aside, the missing one leaves no trace.
        if (c.content)
            tmp.write("watch.json", c.content);
        EXPECT_EQ(WatchFile::load(tmp / "watch.json"), c.expected);
        const auto aside = setAside(tmp.path());
        EXPECT_EQ(aside.size(), c.setAside ? 1u : 0u);
        // The file stays at its path only if it was written and not set aside, so a missing file
        // gives false here too.
        EXPECT_EQ(fs::exists(tmp / "watch.json"), c.content && !c.setAside);
        // The size is tested again because the EXPECT above does not stop the test, and front() on
        // an empty vector is undefined.
        if (c.setAside && aside.size() == 1) {
            EXPECT_EQ(tmp.read(aside.front()), c.content); // byte for byte
        }
    }
}

TEST(WatchFileTest, TheNextSaveAfterABadEntryWritesTheGoodOnes)
{
    TempFolder tmp;
    tmp.write("watch.json",
              R"({"watched":[{"bundleID":"a","name":"A"},{"bundleID":"x","name":2},{"bundleID":"b","name":"B"}]})");
    auto watched = WatchFile::load(tmp / "watch.json");
    // The list now holds a, b and c. The entry with the numeric name was dropped at load, so
    // saving removes it from the file for good.
    watched.push_back({ "c", "C" });
    EXPECT_TRUE(WatchFile::save(watched, tmp / "watch.json"));
    EXPECT_EQ(WatchFile::load(tmp / "watch.json"), (Watched { { "a", "A" }, { "b", "B" }, { "c", "C" } }));
}

TEST(WatchFileTest, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    TempFolder tmp;
    const std::string junk = "{\"watched\": [ {\"bundleID\": \"a\", \"name\": \"A\"} ]"; // cut short
    tmp.write("watch.json", junk);
    EXPECT_TRUE(WatchFile::load(tmp / "watch.json").empty());
    // The path is free by now, since load has renamed the cut-short file; this save creates a new
    // one rather than replacing it.
    EXPECT_TRUE(WatchFile::save({ { "n", "N" } }, tmp / "watch.json"));
    const auto aside = setAside(tmp.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside.front().starts_with("watch.json.unreadable-")) << aside.front();
    EXPECT_EQ(tmp.read(aside.front()), junk);
    EXPECT_EQ(WatchFile::load(tmp / "watch.json"), (Watched { { "n", "N" } }));

    // A second bad file in the same second goes beside the first, never over it.
    tmp.write("watch.json", "second");
    // This load moves "second" away under a name of its own, so the folder holds two set-aside
    // files.
    EXPECT_TRUE(WatchFile::load(tmp / "watch.json").empty());
    EXPECT_EQ(setAside(tmp.path()).size(), 2u);
}

// Anything but a regular file reads as no file, at once, and is left as it is; a
// huge file is not read but set aside.
TEST(WatchFileTest, OnlyARegularFileWithinTheCapIsRead)
{
    TempFolder tmp;
    const std::string path = tmp / "watch.json";

    // Opening a pipe for reading normally blocks until a writer appears, and there is none here,
    // so a load that simply opened the path would hang.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(WatchFile::load(path).empty());
    EXPECT_TRUE(fs::is_fifo(path));
    fs::remove(path);

    // The link leads to a device that never reaches an end, so reading until end of file would not
    // finish. The link itself has to stay in place.
    fs::create_symlink("/dev/zero", path);
    EXPECT_TRUE(WatchFile::load(path).empty());
    EXPECT_TRUE(fs::is_symlink(path));
    fs::remove(path);

    fs::create_directory(path);
    EXPECT_TRUE(WatchFile::load(path).empty());
    EXPECT_TRUE(fs::is_directory(path));
    fs::remove(path);

    { std::ofstream(path) << R"({"watched":[]})"; }
    // Growing the file pads it with zero bytes after the valid JSON. The size is 100 * 1048576 =
    // 104857600 bytes, and the set-aside file must still have it.
    fs::resize_file(path, 100u << 20); // 100 MB
    EXPECT_TRUE(WatchFile::load(path).empty());
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(setAside(tmp.path()).size(), 1u);
    EXPECT_EQ(fs::file_size(tmp / setAside(tmp.path()).front()), 100u << 20);
}

TEST(WatchFileTest, KeepsTheFirstAppsUpToTheBound)
{
    TempFolder tmp;
    std::string json = R"({"watched":[)";
    // The comma goes before each entry except the first, so the array has no trailing comma and
    // the text stays valid JSON.
    for (int n = 0; n < 10'000; ++n)
        json += (n ? "," : "") + std::string(R"({"bundleID":"org.example.app)") + std::to_string(n)
            + R"(","name":"App )" + std::to_string(n) + "\"}";
    json += "]}";
    tmp.write("watch.json", json);
    const auto watched = WatchFile::load(tmp / "watch.json");
    ASSERT_EQ(watched.size(), Bubble::kWatchCap);
    EXPECT_EQ(watched.front().bundleID, "org.example.app0");
    // Ids count from 0, so a last entry of app31 means 32 apps were kept, taken from the front of
    // the list.
    EXPECT_EQ(watched.back().bundleID, "org.example.app31");
    EXPECT_TRUE(fs::exists(tmp / "watch.json")); // a long list is still a list
}

TEST(WatchFileTest, SaveRoundTripsSortedAndPretty)
{
    TempFolder tmp;
    // Neither "new" nor "folder" exists yet, so the first save has to create both.
    const std::string path = tmp / "new/folder/watch.json";
    // The ids are not in alphabetical order, which shows that a round trip keeps the list's own
    // order. The quote, the slash and the two-byte character check the escaping.
    const Watched list { { "org.example.Zed", "Zed \"Z\"" }, { "a/b", "\xC3\xA9" } };
    EXPECT_TRUE(WatchFile::save(list, path));
    EXPECT_EQ(WatchFile::load(path), list);

    // Saving replaces the whole file: the two earlier apps are gone. The exact text fixes the key
    // order, an indent of two spaces and a final newline.
    EXPECT_TRUE(WatchFile::save({ { "a", "A" } }, path));
    EXPECT_EQ(tmp.read("new/folder/watch.json"),
              "{\n  \"watched\": [\n    {\n      \"bundleID\": \"a\",\n      \"name\": \"A\"\n    }\n  ]\n}\n");

    // An empty list is still written as an array, so the next load accepts the file as valid and
    // does not set it aside.
    EXPECT_TRUE(WatchFile::save({}, path));
    EXPECT_EQ(tmp.read("new/folder/watch.json"), "{\n  \"watched\": []\n}\n");
    EXPECT_TRUE(WatchFile::load(path).empty());
}

TEST(WatchFileTest, AFailedSaveSaysWhyAndLeavesTheOldFile)
{
    TempFolder tmp;
    tmp.write("plain", "x");
    const auto blocked = WatchFile::save({ { "a", "A" } }, tmp / "plain/watch.json"); // the parent is a file
    // ASSERT ends the test here if the save succeeded, as error() may only be read from a failed
    // result.
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().message().starts_with("could not save the watched apps: the folder "))
        << blocked.error().message();
    EXPECT_EQ(tmp.read("plain"), "x");

    // A folder that others may write to is refused: nothing is written there.
    fs::create_directory(tmp / "shared");
    fs::permissions(tmp / "shared", fs::perms::group_write, fs::perm_options::add);
    const auto shared = WatchFile::save({ { "a", "A" } }, tmp / "shared/watch.json");
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().message(), "could not save the watched apps: the folder " + (tmp / "shared")
                           + " is not private (it must be a folder of this user that no one else can write to)");
    EXPECT_TRUE(fs::is_empty(tmp / "shared"));

    // A folder in the place of the file: the old entry stays.
    fs::create_directory(tmp / "watch.json");
    const auto folder = WatchFile::save({ { "a", "A" } }, tmp / "watch.json");
    ASSERT_FALSE(folder);
    // The failure comes at the last step: a plain file cannot be renamed over a directory, so the
    // directory is left as it was.
    EXPECT_EQ(folder.error().step, AtomicFile::Failure::Step::rename);
    EXPECT_TRUE(folder.error().message().starts_with("could not save the watched apps: " + (tmp / "watch.json") + ": "))
        << folder.error().message();
    EXPECT_TRUE(fs::is_directory(tmp / "watch.json"));
    fs::remove(tmp / "watch.json");

    // A name that is not UTF-8 is written with U+FFFD; the rest of the list survives.
    EXPECT_TRUE(WatchFile::save({ { "a", "bad\xFF" }, { "b", "B" } }, tmp / "watch.json"));
    // The single byte FF comes back as the three bytes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(WatchFile::load(tmp / "watch.json"), (Watched { { "a", "bad\xEF\xBF\xBD" }, { "b", "B" } }));
}

// A support folder on a file system that turned read-only: every save fails the same
// way, says why, and the old list stays as the next start will read it.
TEST(WatchFileTest, AReadOnlyFolderFailsEverySaveAndKeepsTheOldList)
{
    TempFolder tmp;
    const std::string disk = tmp / "disk";
    fs::create_directory(disk);
    // Mounting needs privileges that an ordinary test run often lacks, so the test is skipped then
    // instead of failing.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // Declared after tmp, so it is destroyed first: the mount is detached before the temporary
    // folder goes, also when an ASSERT leaves early. MNT_DETACH works even if something still has
    // the mount open.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount {disk};
    const std::string path = disk + "/watch.json";
    ASSERT_TRUE(WatchFile::save({{"a", "A"}}, path));
    // A remount changes the flags of the existing file system and keeps its files, so the list
    // saved just before is still there.
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k,mode=0700"), 0)
        << std::strerror(errno);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto saved = WatchFile::save({{"a", "A"}, {"b", "B"}}, path);
        ASSERT_FALSE(saved);
        // The save stops at the temporary file, before any rename, so the old list is not touched.
        EXPECT_EQ(saved.error().step, AtomicFile::Failure::Step::temporary);
        EXPECT_EQ(saved.error().error, std::errc::read_only_file_system);
        EXPECT_EQ(saved.error().message(), "could not save the watched apps: " + path + ": " + std::strerror(EROFS));
    }
    // Only app a is found, so neither attempt to add b left anything behind, and loading needs no
    // write access.
    EXPECT_EQ(WatchFile::load(path), (Watched {{"a", "A"}}));
}

} // namespace
