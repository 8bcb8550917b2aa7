/*
 * Checks how NotificationAccess gains, remembers and gives up access to the notification folder. A
 * chosen folder is checked, stored as a bookmark and later recalled from it, and start() takes
 * access to it through a pair of grant functions. The held folder and the grants are shared state
 * that outlives a single call, so the fixture resets them around each test. Its own grant
 * functions write down their calls, which lets tests compare the exact order of begin and end.
 */
#include "core/notifications/NotificationAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Gives each test a private folder tree shaped like the real container, plus grant functions that
// record into events.
class NotificationAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "sorvane-access-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        container = root + "/Group Containers/group.com.apple.usernoted";
        fs::create_directories(container + "/db2");
        NotificationAccess::resetForTesting();
        // Both functions capture the fixture, so they must not stay installed after it is gone;
        // the reset in TearDown takes care of that. A refused begin is recorded as well.
        NotificationAccess::setGrants({[this](const std::string& f) {
                                           events.push_back("begin " + f);
                                           return !refuse;
                                       },
                                       [this](const std::string& f) { events.push_back("end " + f); }});
    }
    void TearDown() override
    {
        NotificationAccess::resetForTesting();
        fs::remove_all(root);
    }

    std::string root;
    std::string container;
    std::vector<std::string> events;
    // When set, the begin function reports failure, as if access had been denied.
    bool refuse = false;
};

} // namespace

TEST_F(NotificationAccessTest, RightFolderIsTheContainerOrItsDatabaseFolder)
{
    // Makes root/link and root/link/db2 second names for the container and its database folder.
    fs::create_directory_symlink(container, root + "/link");
    struct Case {
        std::string chosen;
        bool expected;
    };
    // Paths are compared by the folder they lead to, so a trailing slash, ".." and links make no
    // difference. The parent, anything below db2 and a name in different case are refused.
    const Case cases[] = {
        {container, true},
        {container + "/", true},
        {container + "/db2", true},
        {container + "/db2/../db2", true},
        {root + "/link", true},
        {root + "/link/db2", true},
        {root + "/Group Containers", false},
        {container + "/db2/more", false},
        {root + "/Group Containers/GROUP.com.apple.usernoted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(NotificationAccess::isRightFolder(c.chosen, container), c.expected);
    }
}

TEST_F(NotificationAccessTest, FolderAndBookmarkPathEndAsExpected)
{
    EXPECT_TRUE(NotificationAccess::folder().ends_with("/Library/Group Containers/group.com.apple.usernoted"));
    EXPECT_TRUE(NotificationAccess::bookmarkPath().ends_with("/notifications.bookmark"));
}

TEST_F(NotificationAccessTest, RememberedFolderIsFoundAgain)
{
    // Neither "support" nor "deeper" exists yet, so remember() has to create them. The checks
    // below expect that only the owner can enter the folder or read the file.
    const std::string bookmark = root + "/support/deeper/notifications.bookmark";
    ASSERT_TRUE(NotificationAccess::remember(container + "/db2", bookmark));
    EXPECT_EQ(fs::status(root + "/support").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(bookmark).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The stored path is the canonical one, which matters when the temporary directory itself lies
    // behind a link.
    EXPECT_EQ(NotificationAccess::recalled(bookmark), fs::canonical(container + "/db2").string());

    // With no folder given, start() falls back to the bookmark.
    EXPECT_TRUE(NotificationAccess::start(std::nullopt, bookmark));
    EXPECT_EQ(NotificationAccess::held(), fs::canonical(container + "/db2").string());
}

TEST_F(NotificationAccessTest, RememberFailsForAFolderThatIsNotThere)
{
    // The messages are those the setup window logs, worded as std::system_error words them.
    const auto missing = NotificationAccess::remember(root + "/missing", root + "/bookmark");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.error().message,
              std::system_error(missing.error().code, "cannot make a bookmark of " + root + "/missing").what());
    // The folder is resolved before anything is written, so a failure leaves no bookmark behind.
    EXPECT_FALSE(fs::exists(root + "/bookmark"));
    std::ofstream(root + "/file") << "x";
    // root/file is a regular file, so no bookmark can be created beneath it. The message carries
    // the general input/output text, not the reason the system gave.
    const auto blocked = NotificationAccess::remember(container, root + "/file/bookmark");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message, "cannot write " + root + "/file/bookmark: Input/output error");
}

TEST_F(NotificationAccessTest, BookmarkOfAFolderThatMovedBehindALinkIsRewritten)
{
    fs::create_directory_symlink(container, root + "/link");
    const std::string bookmark = root + "/bookmark";
    // The bookmark is a plain text file holding the path, here the one through the link.
    // recalled() resolves it and also writes the canonical path back.
    std::ofstream(bookmark) << root + "/link";
    EXPECT_EQ(NotificationAccess::recalled(bookmark), fs::canonical(container).string());
    std::ifstream in(bookmark);
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored, fs::canonical(container).string());
}

TEST_F(NotificationAccessTest, StartWithoutAnyGrantHoldsNothing)
{
    EXPECT_FALSE(NotificationAccess::start(std::nullopt, root + "/no-bookmark"));
    // This bookmark names a folder that does not exist. The empty event list shows that begin is
    // not even tried for it.
    std::ofstream(root + "/gone") << root + "/nowhere";
    EXPECT_FALSE(NotificationAccess::start(std::nullopt, root + "/gone"));
    EXPECT_FALSE(NotificationAccess::held());
    EXPECT_TRUE(events.empty());
}

TEST_F(NotificationAccessTest, SameFolderTwiceStartsAccessOnce)
{
    EXPECT_TRUE(NotificationAccess::start(container));
    EXPECT_TRUE(NotificationAccess::start(container));
    // A folder that is already held counts as success without a second begin, which would
    // otherwise need an end of its own.
    EXPECT_EQ(events, std::vector<std::string>{"begin " + container});
}

TEST_F(NotificationAccessTest, AnotherFolderReleasesTheFirstBeforeStarting)
{
    const std::string other = root + "/other";
    fs::create_directory(other);
    ASSERT_TRUE(NotificationAccess::start(container));
    // Set only after the first start, so just the second begin is refused. The first folder has
    // been given up by then, and nothing is held afterwards.
    refuse = true;
    EXPECT_FALSE(NotificationAccess::start(other));
    EXPECT_EQ(events, (std::vector<std::string>{"begin " + container, "end " + container, "begin " + other}));
    EXPECT_FALSE(NotificationAccess::held());
}

TEST_F(NotificationAccessTest, PlainAccessNeedsAReadableFolder)
{
    // Drops the recording functions, whose begin would also say yes to a missing folder. Without
    // them the folder itself has to be readable.
    NotificationAccess::resetForTesting();
    EXPECT_TRUE(NotificationAccess::start(container));
    EXPECT_FALSE(NotificationAccess::start(root + "/missing"));
    EXPECT_FALSE(NotificationAccess::held());
}

TEST_F(NotificationAccessTest, ReadableUnlessTheSystemRefuses)
{
    // A file that does not exist still counts as readable: the answer is false only when
    // permission is refused.
    EXPECT_TRUE(NotificationAccess::isReadable(root + "/does-not-exist"));
    const std::string file = container + "/db2/db";
    std::ofstream(file) << "x";
    EXPECT_TRUE(NotificationAccess::isReadable(file));
    // The mode bits set below would not stop root, and the last check would fail; the checks above
    // have already run by now.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ::chmod(file.c_str(), 0);
    EXPECT_FALSE(NotificationAccess::isReadable(file));
}
