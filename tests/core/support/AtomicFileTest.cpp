/*
 * Exercises AtomicFile on a real file system: saving, loading under a size cap, and clearing out
 * leftover temporary files. The tests check the returned value and then the folder itself, because
 * a failed save has to leave the old content and a finished one no extra entry. Several tests
 * build the temporary name by hand, as the target's name plus ".tmp-" and a process id, so a
 * change to that scheme has to be made here too. The folder saved into must be private to the
 * user, or the save is refused.
 */
#include "core/support/AtomicFile.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp fills in the X's in place, so this has to be a writable array. It creates the
        // folder with mode 0700, which the save's private-folder check needs.
        char tmpl[] = "/tmp/sorvane-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

} // namespace

TEST(AtomicFileTest, WritesWithModeAndReadsBack)
{
    TempDir dir;
    const auto file = dir.path / "state.json";
    ASSERT_TRUE(AtomicFile::save(file, "{\"a\":1}", "a test file", 0600));
    EXPECT_EQ(AtomicFile::read(file), "{\"a\":1}");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Replacing leaves no temporary file behind.
    ASSERT_TRUE(AtomicFile::save(file, "x", "a test file"));
    EXPECT_EQ(AtomicFile::read(file), "x");
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries; 1 means that only state.json is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, AMissingFileReadsAsNothingAndAMissingFolderFailsTheSave)
{
    TempDir dir;
    EXPECT_EQ(AtomicFile::read(dir.path / "absent"), std::nullopt);
    const auto saved = AtomicFile::save(dir.path / "no" / "such" / "file", "x", "a test file");
    ASSERT_FALSE(saved);
    // A folder that does not exist is reported by the same step as one that others can write to,
    // and the save does not create it.
    EXPECT_EQ(saved.error().step, AtomicFile::Failure::Step::folderNotPrivate);
    EXPECT_FALSE(fs::exists(dir.path / "no"));
}

namespace {

// Gives the id of a process that has ended. The wait matters: an exited child that is not yet
// reaped still holds its id and would look alive.
pid_t deadPid()
{
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream flushes the child inherited, so test output still
    // in a buffer is not printed twice.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

// FIFOs, devices and folders read as missing at once (a FIFO would block a plain
// open, /dev/zero never ends); a file past the cap is not read.
TEST(AtomicFileTest, ReadsOnlyARegularFileWithinTheCap)
{
    TempFolder dir;
    using State = AtomicFile::Contents::State;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directory(dir / "folder");
    dir.write("small", "12345678");
    fs::create_symlink(dir / "small", dir / "link");
    dir.write("huge", "");
    // Sets the length without writing any data, so the file claims 104857600 bytes yet takes
    // almost no disk space.
    fs::resize_file(dir / "huge", 100u << 20);

    struct Case {
        const char* name;
        std::size_t cap;
        State state;
    };
    // "small" holds 8 bytes: a cap of 7 refuses it and a cap of 8 loads it, so the cap itself is
    // still allowed. Loading follows links, unlike saving: "link" gives the bytes of "small",
    // while "zero" is judged by the device it leads to.
    const Case kCases[] = {
        {"fifo", 1024, State::notRegular},   {"zero", 1024, State::notRegular},
        {"folder", 1024, State::notRegular}, {"huge", AtomicFile::kMaxReadBytes, State::tooLarge},
        {"small", 7, State::tooLarge},       {"small", 8, State::ok},
        {"link", 8, State::ok},              {"absent", 8, State::missing},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " cap " + std::to_string(c.cap));
        const auto contents = AtomicFile::load(dir / c.name, c.cap);
        EXPECT_EQ(contents.state, c.state);
        // No partial content comes back: in every state but ok the bytes are empty.
        EXPECT_EQ(contents.bytes, c.state == State::ok ? "12345678" : "");
    }
    EXPECT_EQ(AtomicFile::read(dir / "zero"), std::nullopt);
}

// A link at the target is replaced, not followed; a link planted at the temporary
// name is never written through. Both targets stay byte for byte.
TEST(AtomicFileTest, WritingNeverFollowsALink)
{
    TempFolder dir;
    TempFolder elsewhere;
    elsewhere.write("victim", "the user's own bytes");
    elsewhere.write("second", "more of the user's bytes");
    ::chmod((elsewhere / "victim").c_str(), 0644);
    const fs::path file = dir / "watch.json";
    fs::create_symlink(elsewhere / "victim", file);
    // The save runs in this same process, so getpid() gives exactly the temporary name it will
    // want to use.
    fs::create_symlink(elsewhere / "second", dir / ("watch.json.tmp-" + std::to_string(::getpid())));

    EXPECT_TRUE(AtomicFile::save(file, "{}", "the watched apps"));
    EXPECT_EQ(elsewhere.read("victim"), "the user's own bytes");
    EXPECT_EQ(elsewhere.read("second"), "more of the user's bytes");
    struct stat st {};
    ASSERT_EQ(::stat((elsewhere / "victim").c_str(), &st), 0);
    // A chmod that went through either link would show on its target; this one must keep its 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(dir.read("watch.json"), "{}");
    // The one entry is watch.json, so the link planted at the temporary name is gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, WritesOnlyIntoAPrivateFolder)
{
    TempFolder dir;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Each folder breaks one condition. 0770 sets the write bit for the group, 0757 the one for
    // others. The link leads to a folder that would pass by itself, so it is refused for being a
    // link.
    const Case kCases[] = {
        {"group-writable", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0770); }},
        {"other-writable", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0757); }},
        {"a link to a private folder", [&](const fs::path& p) { fs::create_symlink(dir.path(), p); }},
        {"another user's", [](const fs::path& p) { fs::create_directory(p); (void)::chown(p.c_str(), 65534, 65534); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        c.make(folder);
        if (std::string(c.name) == "another user's" && ::geteuid() != 0)
            continue; // only the superuser can give a folder away
        const auto saved = AtomicFile::save(folder / "orb.json", "{}", "the orb's place");
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().step, AtomicFile::Failure::Step::folderNotPrivate);
        EXPECT_EQ(saved.error().description(), "the folder " + folder.string()
                      + " is not private (it must be a folder of this user that no one else can write to)");
        // For the link case, this is where a save that followed the link would have put the file.
        EXPECT_FALSE(fs::exists(dir.path() / "orb.json"));
        // The link leads to the test's own folder, which already holds the folders of the earlier
        // cases, so emptiness says nothing there.
        if (!fs::is_symlink(folder)) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
    EXPECT_TRUE(AtomicFile::save(dir / "fine.json", "{}", "the orb's place")); // 0700
}

// A small file system of its own, filled: the save fails, says why, leaves the old
// file and no temporary file, and is logged once however often it is tried.
TEST(AtomicFileTest, AFullDiskFailsTheSaveAndIsLoggedOnce)
{
    TempFolder dir;
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    // Mounting needs privileges, hence the skip. The mode option matters: a tmpfs root is open to
    // everyone by default, and the save would then fail on the folder check instead of the write.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // Declared after the TempFolder, so it is destroyed first and the mount is gone before that
    // folder goes. MNT_DETACH detaches it even while something still has it open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    ASSERT_TRUE(AtomicFile::save(disk / "watch.json", "old", "the watched apps"));
    {
        std::ofstream fill(disk / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after every block makes the full disk show up in the loop condition. With
        // 4096-byte pages, 64k is 16 pages and "old" takes one, so at most 15 blocks fit.
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
    }
    testing::internal::CaptureStderr();
    const auto first = AtomicFile::save(disk / "watch.json", std::string(16384, 'y'), "the watched apps");
    const auto second = AtomicFile::save(disk / "watch.json", std::string(16384, 'z'), "the watched apps");
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(first);
    ASSERT_FALSE(second);
    EXPECT_EQ(first.error().step, AtomicFile::Failure::Step::write);
    EXPECT_EQ(first.error().error, std::errc::no_space_on_device);
    EXPECT_EQ(first.error().message(), "could not save the watched apps: " + (disk / "watch.json").string() + ": "
                                           + std::strerror(ENOSPC));
    // The contents differ but the failures compare equal, and the log below holds the message
    // once, not twice.
    EXPECT_EQ(second.error(), first.error());
    EXPECT_EQ(logged, "sorvane: " + first.error().message() + "\n");
    EXPECT_EQ(AtomicFile::read(disk / "watch.json"), "old");
    EXPECT_FALSE(fs::exists(disk / ("watch.json.tmp-" + std::to_string(::getpid()))));
}

TEST(AtomicFileTest, RemovesOnlyTheTemporaryFilesOfDeadProcesses)
{
    TempFolder dir;
    TempFolder elsewhere;
    elsewhere.write("target", "kept");
    const std::string dead = std::to_string(deadPid());
    dir.write("watch.json.tmp-" + dead, "{}");
    fs::create_symlink(elsewhere / "target", dir / ("orb.json.tmp-" + dead));
    dir.write("setup.json.tmp-" + std::to_string(::getpid()), "mine, in progress");
    // Process 1 exists for as long as the system runs, so its file has to stay.
    dir.write("layout.json.tmp-1", "a live process's");
    dir.write("watch.json", "{}");
    dir.write("notes.tmp-x1", "not ours");

    auto removed = AtomicFile::removeStale(dir.path());
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"orb.json.tmp-" + dead, "watch.json.tmp-" + dead}));
    EXPECT_EQ(elsewhere.read("target"), "kept");
    // Six entries were made and two removed. Left are the files of the two live processes,
    // watch.json itself, and notes.tmp-x1, whose ending is not a process id.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);

    // A folder others may write to is left alone.
    dir.write("open/watch.json.tmp-" + dead, "{}");
    ::chmod((dir / "open").c_str(), 0777);
    // The same file name was removed above, so only the folder's mode can account for the
    // difference.
    EXPECT_TRUE(AtomicFile::removeStale(dir / "open").empty());
    EXPECT_TRUE(fs::exists(dir / ("open/watch.json.tmp-" + dead)));
}
