#include "core/notifications/WatchFile.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Watched = std::vector<WatchedApp>;

HUDPaths::Environment fakeEnv(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

TEST(WatchFileTest, DefaultPath)
{
    EXPECT_EQ(WatchFile::defaultPath(fakeEnv({ { "SORVANE_WATCH", "/w.json" }, { "SORVANE_HOME", "/s" } })), "/w.json");
    EXPECT_EQ(WatchFile::defaultPath(fakeEnv({ { "SORVANE_WATCH", "" }, { "SORVANE_HOME", "/s" } })), "/s/watch.json");
    EXPECT_EQ(WatchFile::defaultPath(fakeEnv({ { "HOME", "/h" } })),
              "/h/.local/share/Sorvane/watch.json");
}

TEST(WatchFileTest, LoadsOnlyWellFormedFiles)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        Watched expected;
    };
    const Case kCases[] = {
        { "two apps, order and duplicates kept",
          R"({"watched":[{"bundleID":"b","name":"B"},{"name":"A","bundleID":"a","x":1},{"bundleID":"b","name":"B"}]})",
          { { "b", "B" }, { "a", "A" }, { "b", "B" } } },
        { "extra top-level keys", R"({"v":2,"watched":[]})", {} },
        { "no watched key", R"({"apps":[{"bundleID":"a","name":"A"}]})", {} },
        { "an app without a name rejects the file", R"({"watched":[{"bundleID":"a","name":"A"},{"bundleID":"b"}]})", {} },
        { "a null name", R"({"watched":[{"bundleID":"a","name":null}]})", {} },
        { "a number as id", R"({"watched":[{"bundleID":1,"name":"A"}]})", {} },
        { "watched not an array", R"({"watched":{"bundleID":"a","name":"A"}})", {} },
        { "top-level array", R"([{"bundleID":"a","name":"A"}])", {} },
        { "malformed", R"({"watched":[)", {} },
        { "empty file", "", {} },
        { "missing file", nullptr, {} },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        if (c.content)
            tmp.write("watch.json", c.content);
        EXPECT_EQ(WatchFile::load(tmp / "watch.json"), c.expected);
    }
}

TEST(WatchFileTest, SaveRoundTripsSortedAndPretty)
{
    TempFolder tmp;
    const std::string path = tmp / "new/folder/watch.json";
    const Watched list { { "org.example.Zed", "Zed \"Z\"" }, { "a/b", "\xC3\xA9" } };
    WatchFile::save(list, path);
    EXPECT_EQ(WatchFile::load(path), list);

    WatchFile::save({ { "a", "A" } }, path);
    EXPECT_EQ(tmp.read("new/folder/watch.json"),
              "{\n  \"watched\": [\n    {\n      \"bundleID\": \"a\",\n      \"name\": \"A\"\n    }\n  ]\n}\n");

    WatchFile::save({}, path);
    EXPECT_EQ(tmp.read("new/folder/watch.json"), "{\n  \"watched\": []\n}\n");
    EXPECT_TRUE(WatchFile::load(path).empty());
}

TEST(WatchFileTest, SaveNeverFailsOutward)
{
    TempFolder tmp;
    tmp.write("plain", "x");
    WatchFile::save({ { "a", "A" } }, tmp / "plain/watch.json"); // the parent is a file
    EXPECT_EQ(tmp.read("plain"), "x");

    // A name that is not UTF-8 is written with U+FFFD; the rest of the list survives.
    WatchFile::save({ { "a", "bad\xFF" }, { "b", "B" } }, tmp / "watch.json");
    EXPECT_EQ(WatchFile::load(tmp / "watch.json"), (Watched { { "a", "bad\xEF\xBF\xBD" }, { "b", "B" } }));
}

} // namespace
