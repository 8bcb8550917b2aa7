/*
 * Checks a one-time wait for a file that does not exist yet, using real folders and file events.
 * wait() returns false if the file is already there; otherwise it watches the deepest existing
 * folder on the way to the file. As folders come and go the watch moves down or up, and once the
 * file appears it calls back and stops. Events arrive through the event loop, so the tests let the
 * loop run before they look at a result that depends on one.
 */
#include "app/orb/AbsentFileWatch.h"

#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class AbsentFileWatchTest : public ::testing::Test {
protected:
    AbsentFileWatchTest() { qtTestApp(); }

    // Waits for the watch to sit on `folder` (events come on later turns of the loop).
    bool watchesFolder(const AbsentFileWatch& watch, const std::string& folder)
    {
        // Runs the event loop until the condition holds or Qt's default timeout passes, so a watch
        // that never moves makes this return false instead of hanging.
        return QTest::qWaitFor([&] { return watch.watchedFolder() == folder; });
    }

    TempFolder dir;
    int calls = 0;
};

} // namespace

TEST_F(AbsentFileWatchTest, FollowsTheFoldersOfTheWayDownAndCallsOnceTheFileIsThere)
{
    AbsentFileWatch watch(dir / "a/b/store");
    ASSERT_TRUE(watch.wait([&] { ++calls; }));
    EXPECT_EQ(watch.watchedFolder(), dir.path().string());

    // The folders are made one at a time, with a wait between them, so each step down is seen by
    // itself.
    fs::create_directory(dir / "a");
    ASSERT_TRUE(watchesFolder(watch, dir / "a"));
    fs::create_directory(dir / "a/b");
    ASSERT_TRUE(watchesFolder(watch, dir / "a/b"));
    // A change in the watched folder that is not the awaited file must leave the wait in place.
    dir.write("a/b/other", "not it");
    QTest::qWait(0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(watch.isWaiting());

    dir.write("a/b/store", "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }));
    EXPECT_FALSE(watch.isWaiting());
    EXPECT_EQ(watch.watchedFolder(), "");
    // Once there, there is nothing to wait for.
    EXPECT_FALSE(watch.wait([&] { ++calls; }));
    EXPECT_FALSE(watch.isWaiting());
}

TEST_F(AbsentFileWatchTest, MovesUpWhenTheWatchedFolderGoes)
{
    fs::create_directories(dir / "a/b");
    AbsentFileWatch watch(dir / "a/b/store");
    ASSERT_TRUE(watch.wait([&] { ++calls; }));
    EXPECT_EQ(watch.watchedFolder(), dir / "a/b");
    fs::remove_all(dir / "a");
    // Both a and a/b are gone, so the watch has to climb two levels to the nearest folder left.
    ASSERT_TRUE(watchesFolder(watch, dir.path().string()));
    EXPECT_EQ(calls, 0);
    // And down again as the way comes back in one go.
    fs::create_directories(dir / "a/b");
    // The folders and the file are all made before the loop turns again, so the watch must find
    // the file without seeing the steps between.
    dir.write("a/b/store", "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }));
}

TEST_F(AbsentFileWatchTest, WhatIsInTheWayCountsAsPresentAndCancelStopsTheWait)
{
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> make;
        bool present;
    };
    const Case cases[] = {
        {"nothing", [](const TempFolder&) {}, false},
        {"a file", [](const TempFolder& d) { d.write("store", "x"); }, true},
        {"a folder", [](const TempFolder& d) { fs::create_directory(d / "store"); }, true},
        {"a dangling link", [](const TempFolder& d) { fs::create_symlink(d / "gone", d / "store"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, declared before the watch so that the watch is destroyed
        // first.
        TempFolder d;
        c.make(d);
        EXPECT_EQ(AbsentFileWatch::isPresent(d / "store"), c.present);
        AbsentFileWatch watch(d / "store");
        // wait() must agree with isPresent(): a dangling link counts as absent, so waiting starts.
        EXPECT_EQ(watch.wait([] {}), !c.present);
    }
    // A file where a folder of the way should be: the way can never be made.
    dir.write("plain", "x");
    EXPECT_FALSE(AbsentFileWatch::isPresent(dir / "plain/store"));

    AbsentFileWatch watch(dir / "store");
    ASSERT_TRUE(watch.wait([&] { ++calls; }));
    watch.cancel();
    // The file is made after cancel(), and the loop then gets a turn in which a watch left behind
    // could still call.
    dir.write("store", "");
    QTest::qWait(0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(watch.isWaiting());
}
