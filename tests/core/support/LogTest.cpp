/*
 * Checks the log at two levels. Most tests call Log::appendToFile directly with a folder of their
 * own, and look at the file's content, its mode and what reaches standard error. One test drives
 * the process-wide log instead, where a folder callback is set, lines are queued to a thread, and
 * drain or finish must return before the file can be relied on. That test ends the log thread and
 * clears the callback, so other tests of the shared log cannot simply be placed after it.
 */
#include "core/support/Log.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Keeps the setuid, setgid and sticky bits along with the permissions, so a stray one fails a
// comparison. It answers 0 when the path cannot be examined, and it follows links.
unsigned modeOf(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

TEST(LogTest, TimestampIsUtcWithWholeSeconds)
{
    using namespace std::chrono;
    const sys_seconds at = sys_days(2026y / March / 5) + 14h + 7min + 9s;
    // 9.999 seconds must print as 09: the fraction is cut off, not rounded up to 10.
    EXPECT_EQ(Log::timestamp(at + 999ms), "2026-03-05T14:07:09Z");
    EXPECT_EQ(Log::timestamp(system_clock::time_point {}), "1970-01-01T00:00:00Z");
}

TEST(LogTest, FirstLineCreatesAPrivateFolderAndFile)
{
    TempFolder dir;
    // Neither "a" nor "a/Sorvane" exists yet, so the first append has to create both levels, and
    // both are checked for 0700 below.
    const std::string support = dir / "a/Sorvane";
    Log::appendToFile(support, "2026-03-05T14:07:09Z hello");
    Log::appendToFile(support, "2026-03-05T14:07:10Z two\nlines");
    // One newline is added after each text, and a newline inside the text is kept as it is, so the
    // second call yields two lines.
    EXPECT_EQ(dir.read("a/Sorvane/sorvane.log"),
              "2026-03-05T14:07:09Z hello\n2026-03-05T14:07:10Z two\nlines\n");
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(support), 0700u);
    EXPECT_EQ(modeOf(support + "/sorvane.log"), 0600u);
}

TEST(LogTest, EmptiesTheFileOnlyPastTheLimitAndResetsItsMode)
{
    struct Case {
        std::size_t size;
        bool emptied;
    };
    // The size is judged before the new line is added. A file of exactly kMaxFileBytes is kept and
    // grows past the limit; one byte more and it is emptied, leaving just "next".
    const Case cases[] = {{Log::kMaxFileBytes - 1, false}, {Log::kMaxFileBytes, false}, {Log::kMaxFileBytes + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempFolder dir;
        const std::string old(c.size, '.');
        dir.write("sorvane.log", old);
        ::chmod((dir / "sorvane.log").c_str(), 0644);
        Log::appendToFile(dir.path().string(), "next");
        EXPECT_EQ(dir.read("sorvane.log"), c.emptied ? "next\n" : old + "next\n");
        EXPECT_EQ(modeOf(dir / "sorvane.log"), 0600u);
    }
}

// Runs `step` in a child process as the owner `uid` would, without the superuser's
// right to write any file; answers the child's exit status.
int runAs(uid_t uid, const std::function<void()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, since after setuid the process may no longer change it.
        // Status 2 tells a failed switch from a step that ran.
        if (::geteuid() == 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(2);
        step();
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and gives -1, so a crash in the step cannot
    // pass for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LogTest, AReadOnlyLogFileIsMadeWritableBeforeTheOpen)
{
    TempFolder dir;
    dir.write("sorvane.log", "old\n");
    const fs::path file = dir / "sorvane.log";
    ::chmod(file.c_str(), 0444);
    // The user's own file; as root, the folder and file go to an ordinary account.
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(dir.path().c_str(), owner, owner), 0);
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
    ::chmod(dir.path().c_str(), 0700);

    // Only the file system carries the result back: whatever the step changes in memory is lost
    // with the child.
    ASSERT_EQ(runAs(owner, [&] { Log::appendToFile(dir.path().string(), "next"); }), 0);
    EXPECT_EQ(dir.read("sorvane.log"), "old\nnext\n");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(LogTest, AnUnwritableFolderLosesTheFileLineQuietly)
{
    TempFolder dir;
    dir.write("blocker", "a file, not a folder");
    // The path given as the folder is a regular file, so no log can be made beneath it; the call
    // must still return normally.
    Log::appendToFile(dir / "blocker", "lost");
    EXPECT_EQ(dir.read("blocker"), "a file, not a folder");
}

// A link, a FIFO, a device or a folder at the log's name: the line is dropped and
// standard error says so once; nothing behind the name is touched, nothing blocks.
TEST(LogTest, OnlyARegularFileIsEverWritten)
{
    TempFolder elsewhere;
    elsewhere.write("mine", std::string(260000, 'm'));
    ::chmod((elsewhere / "mine").c_str(), 0644);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // A plain open for writing would go wrong differently in each case: it would write through the
    // first two links, create "absent" through the dangling one, wait for a reader on the FIFO,
    // and fail on the folder.
    const Case kCases[] = {
        {"a link to a file of the user's", [&](const fs::path& p) { fs::create_symlink(elsewhere / "mine", p); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a dangling link", [&](const fs::path& p) { fs::create_symlink(elsewhere / "absent", p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path file = dir / "sorvane.log";
        c.make(file);
        testing::internal::CaptureStderr();
        Log::appendToFile(dir.path().string(), "one");
        Log::appendToFile(dir.path().string(), "two");
        // Two appends give one message, yet each case expects its own in the same process, so a
        // message about another path is not held back.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "sorvane: the log is not kept: " + file.string() + " is not a regular file\n");
        EXPECT_EQ(elsewhere.read("mine"), std::string(260000, 'm'));
        EXPECT_EQ(modeOf(elsewhere / "mine"), 0644u);
        EXPECT_FALSE(fs::exists(elsewhere / "absent"));
    }
}

TEST(LogTest, AFolderOthersMayWriteToGetsNoLog)
{
    TempFolder dir;
    ::chmod(dir.path().c_str(), 0775);
    testing::internal::CaptureStderr();
    Log::appendToFile(dir.path().string(), "one");
    Log::appendToFile(dir.path().string(), "two");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sorvane: the log is not kept: the folder " + dir.path().string()
                  + " is not private (it must be a folder of this user that no one else can write to)\n");
    EXPECT_FALSE(fs::exists(dir / "sorvane.log"));
}

// Whether a thread of this process is named "sorvane.log".
bool logThreadRuns()
{
    // Linux lists each thread of the process here, with its name in comm. Names are cut at 15
    // characters; "sorvane.log" has 11 and fits.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "sorvane.log")
            return true;
    }
    return false;
}

// The one test of the process-wide log: standard error at once, the file on the log
// thread, diagnostics only while "diagnose" exists.
TEST(LogTest, WritesStandardErrorAndQueuesTheFileLine)
{
    TempFolder dir;
    const std::string support = dir / "support";
    // The callback holds its own copy of the path, so it does not depend on this local variable.
    Log::setFolder([support] { return support; });

    testing::internal::CaptureStderr();
    Log::write("first");
    Log::diagnose("hidden");
    // An empty file is enough, as its existence is what counts. Creating and removing it takes
    // effect on the very next call.
    dir.write("support/diagnose", "");
    EXPECT_TRUE(Log::isDiagnosing());
    Log::diagnose("shown");
    fs::remove(dir / "support/diagnose");
    EXPECT_FALSE(Log::isDiagnosing());
    Log::diagnose("hidden again");
    // Read without draining first, because standard error is written before write and diagnose
    // return.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sorvane: first\nsorvane: shown\n");

    // The file lines come from another thread, so the file may be read only once the queue has
    // emptied; false would mean that 10 seconds were not enough.
    ASSERT_TRUE(Log::drain(10s));
    const std::string file = dir.read("support/sorvane.log");
    const std::regex expected(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ first\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ shown\n)");
    // regex_match must cover the whole file, so a hidden line, a missing one or a swapped order
    // fails.
    EXPECT_TRUE(std::regex_match(file, expected)) << file;

    // At the exit the log thread is joined, and a line after that still reaches the file.
    EXPECT_TRUE(logThreadRuns());
    // This capture only keeps the two lines out of the test output; its text is dropped below.
    testing::internal::CaptureStderr();
    Log::write("last before the end");
    ASSERT_TRUE(Log::finish(10s));
    EXPECT_FALSE(logThreadRuns());
    // Nothing is drained between this call and the read, so with the thread gone the line must be
    // in the file when write returns.
    Log::write("after the end");
    testing::internal::GetCapturedStderr();
    const std::string ended = dir.read("support/sorvane.log");
    // The leading Z is the end of the timestamp, which shows that the text follows it directly.
    EXPECT_NE(ended.find("Z last before the end\n"), std::string::npos) << ended;
    EXPECT_NE(ended.find("Z after the end\n"), std::string::npos) << ended;

    // Without a folder callback a line goes to standard error alone, and diagnosing is off because
    // there is nowhere to look for the file.
    Log::setFolder(nullptr);
    testing::internal::CaptureStderr();
    Log::write("nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sorvane: nowhere\n");
    EXPECT_FALSE(Log::isDiagnosing());
}

} // namespace
