/*
 * Checks on real folders that PrivateFolder::create makes missing folders with mode 0700 and
 * leaves existing ones as they were, and that PrivateFolder::openTrusted either opens a folder or
 * names the entry on its way that made it refuse. The tests make their entries under a TempFolder,
 * call the function, then compare modes or inode numbers through small stat helpers. The large
 * openTrusted table shares one set of folders and links, so these are all made before its first
 * case runs.
 */
#include "core/support/PrivateFolder.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the set-id and sticky bits too, so a stray one fails a comparison with 0700. A failed stat
// gives 0, which no test here expects, so a missing folder fails as well.
unsigned modeOf(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(PrivateFolderTest, NewFoldersArePrivateWhateverTheUmask)
{
    TempFolder temp;
    const auto nested = temp.path() / "a" / "b" / "c";
    // Under this umask of 0277 a plain mkdir with 0700 gives 0500, and a user other than root
    // could not make the next folder down inside it.
    const mode_t old = ::umask(0077 | 0200); // would leave the owner without write
    // The result is checked after the old umask is back: a failing ASSERT returns at once, and the
    // umask belongs to the whole process.
    const auto made = PrivateFolder::create(nested);
    ::umask(old);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(temp.path() / "a"), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
}

TEST(PrivateFolderTest, ExistingFoldersKeepTheirMode)
{
    TempFolder temp;
    const auto shared = temp.path() / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ::chmod(shared.c_str(), 0755);
    ASSERT_TRUE(PrivateFolder::create(shared / "inner"));
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_EQ(modeOf(shared / "inner"), 0700u);
}

TEST(PrivateFolderTest, ReportsWhereItFailed)
{
    TempFolder temp;
    const auto file = temp.path() / "file";
    { std::ofstream(file) << "x"; }
    const auto made = PrivateFolder::create(file / "below");
    ASSERT_FALSE(made);
    // The error names the entry that could not be made, not the regular file standing in its way.
    EXPECT_EQ(made.error().at, file / "below");
    EXPECT_TRUE(made.error().error);
}

namespace {

// Another user's id for entries made to belong to someone else; needs root.
constexpr uid_t kOtherUser = 4242;

ino_t inodeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(PrivateFolderTest, OpensOnlyAFolderWhoseWayNobodyElseCanChange)
{
    TempFolder temp;
    const auto& t = temp.path();
    const bool root = ::geteuid() == 0;
    namespace fs = std::filesystem;
    fs::create_directory(t / "mine");
    ::chmod((t / "mine").c_str(), 0700);
    fs::create_directory(t / "readable");
    ::chmod((t / "readable").c_str(), 0755);
    fs::create_directory(t / "group");
    ::chmod((t / "group").c_str(), 0770);
    // Whoever can write in `open` could rename `inner` and put another folder in its place, so
    // `open` is at fault whatever the mode of `inner`.
    fs::create_directories(t / "open" / "inner");
    ::chmod((t / "open").c_str(), 0777);
    fs::create_directory_symlink(t / "mine", t / "my-link");
    // A relative target counts from the folder holding the link, not from the working directory.
    fs::create_directory_symlink("mine", t / "my-relative-link");
    fs::create_directory_symlink(t / "loop", t / "loop");
    { std::ofstream(t / "file") << "x"; }
    if (root) {
        // A shared folder like /tmp: root's, sticky, writable by all.
        fs::create_directories(t / "sticky" / "inner");
        ::chmod((t / "sticky").c_str(), 01777);
        // Someone else's folder holding a link of ours, and their link in ours.
        fs::create_directory(t / "theirs");
        fs::create_directory_symlink(t / "mine", t / "theirs" / "link");
        EXPECT_EQ(::chown((t / "theirs").c_str(), kOtherUser, kOtherUser), 0);
        // lchown gives away the link itself; chown would follow it and change the owner of `mine`.
        fs::create_directory_symlink(t / "mine", t / "their-link");
        EXPECT_EQ(::lchown((t / "their-link").c_str(), kOtherUser, kOtherUser), 0);
    }

    struct Case {
        const char* folder;
        const char* reached; // the folder opened, or the entry at fault
        const char* why;     // nullptr: opened
        bool needsRoot;
    };
    // `sticky/inner` opens although `sticky` does not: the sticky bit stops others from renaming
    // or removing our `inner`, but they can still add entries to `sticky` itself.
    const Case kCases[] = {
        {"mine", "mine", nullptr, false},
        {"readable", "readable", nullptr, false},
        {"my-link", "mine", nullptr, false},
        {"my-relative-link", "mine", nullptr, false},
        {"mine/../readable", "readable", nullptr, false},
        {"group", "group", "is a folder others can write in", false},
        {"open/inner", "open", "is a folder others can write in", false},
        {"loop", "loop", "leads through too many links", false},
        {"file", "file", "is not a folder", false},
        {"missing", "missing", "cannot be opened: No such file or directory", false},
        {"sticky/inner", "sticky/inner", nullptr, true},
        {"sticky", "sticky", "is not a folder only this user can write in", true},
        {"theirs/link", "theirs", "is a folder another user owns", true},
        {"their-link", "their-link", "is a link of another user's", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.folder);
        if (c.needsRoot && !root)
            continue;
        const auto opened = PrivateFolder::openTrusted(t / c.folder);
        if (!c.why) {
            ASSERT_TRUE(opened) << opened.error().at << " " << opened.error().why;
            EXPECT_EQ(inodeOf(opened->get()), inodeOf(t / c.reached));
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().at, (t / c.reached).string());
        EXPECT_EQ(opened.error().why, c.why);
    }
    // This comes last because GTEST_SKIP returns from the test; the cases that need no root have
    // run by then.
    if (!root)
        GTEST_SKIP() << "the cases of other users' folders and links need root to make";
}

TEST(PrivateFolderTest, TheOpenedFolderStaysWhereTheCheckFoundIt)
{
    // The descriptor, not the path, names the folder: re-pointing the link afterwards
    // moves nothing.
    TempFolder temp;
    namespace fs = std::filesystem;
    const auto& t = temp.path();
    fs::create_directory(t / "first");
    fs::create_directory(t / "second");
    fs::create_directory_symlink(t / "first", t / "link");
    const auto opened = PrivateFolder::openTrusted(t / "link");
    ASSERT_TRUE(opened);
    fs::remove(t / "link");
    fs::create_directory_symlink(t / "second", t / "link");
    EXPECT_EQ(inodeOf(opened->get()), inodeOf(t / "first"));
}
