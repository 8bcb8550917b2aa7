// The real sorvane against state files and logs that are not what they should be:
// the start must not hang or swell, nothing behind a link may change, and what it
// holds must never be lost.

#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/UnixClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Resident memory in KiB, from /proc/<pid>/status.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string watchJson(int apps, const std::string& extra = "")
{
    std::string json = R"({"watched":[)";
    for (int n = 0; n < apps; ++n)
        json += (n ? "," : "") + std::string(R"({"bundleID":"org.example.app)") + std::to_string(n)
            + R"(","name":"App )" + std::to_string(n) + "\"}";
    return json + extra + "]}";
}

class StateFilesProcessTest : public SorvaneTest {
protected:
    void SetUp() override
    {
        SorvaneTest::SetUp();
        if (IsSkipped())
            return;
        fs::create_directory(home);
        ::chmod(home.c_str(), 0700);
    }

    // Starts sorvane on `home`; the socket in its own private folder, so a support
    // folder that is refused does not take the socket with it.
    std::unique_ptr<Process> launch()
    {
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        return SorvaneTest::launch({{"SORVANE_SOCKET", runSocket}, {"SORVANE_NO_WELCOME", "1"}});
    }

    // Starts it and waits for "listening on"; the seconds it took go to the test's
    // output (a figure to read, never asserted).
    std::unique_ptr<Process> launchListening(const std::string& what)
    {
        const auto started = std::chrono::steady_clock::now();
        auto p = launch();
        const bool listening = p->waitForOutput(SorvaneRun::listeningLine(runSocket), 30s);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(listening) << p->output();
        std::cout << "[ figure   ] " << what << ": listening after " << took.count() << " s\n";
        return p;
    }

    std::string ask(const std::string& line)
    {
        UnixClient client(runSocket);
        if (!client.isConnected() || !client.write(line + "\n"))
            return "(no connection)";
        return client.readLine().value_or("(no reply)");
    }

    void quit(Process& p)
    {
        p.signal(SIGTERM);
        EXPECT_EQ(p.waitForExit(), 0) << p.output();
    }

    const std::string support = home;
    const std::string runSocket = dir / "run/hud.sock";
};

// Each state file, and the log, as a FIFO, a link to /dev/zero, a folder and a file of
// 100 MB: the start reaches "listening on", the process answers without swelling, and
// what stands at the name is left as it was (a huge state file is set aside whole).
TEST_F(StateFilesProcessTest, NoStateFileOrLogCanHoldUpTheStart)
{
    const std::string names[] = {"setup.json", "layout.json", "watch.json", "orb.json", "notifications.bookmark",
                                 "sorvane.log"};
    struct Kind {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> unchanged;
    };
    const Kind kinds[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         [](const fs::path& p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/zero"; }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }},
        {"a file of 100 MB",
         [](const fs::path& p) {
             std::ofstream(p) << "{";
             fs::resize_file(p, 100u << 20);
         },
         [](const fs::path&) { return true; }},
    };
    for (const auto& name : names) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(name + " as " + kind.name);
            fs::remove_all(support);
            fs::create_directory(support);
            ::chmod(support.c_str(), 0700);
            const fs::path file = fs::path(support) / name;
            kind.make(file);
            // One line for the log to write at start: a watched app that is skipped.
            if (name != "watch.json")
                std::ofstream(fs::path(support) / "watch.json") << watchJson(1, R"(,{"bundleID":7})");

            auto sorvane = launchListening(name + " as " + kind.name);
            const long before = residentKiB(sorvane->pid());
            for (int n = 0; n < 20; ++n)
                ASSERT_EQ(ask(R"({"op":"ping"})"), "pong");
            const long after = residentKiB(sorvane->pid());
            EXPECT_LT(after - before, 64 * 1024) << "resident memory grew from " << before << " to " << after << " KiB";
            quit(*sorvane);

            EXPECT_TRUE(kind.unchanged(file) || (std::string(kind.name) == "a file of 100 MB"));
            if (std::string(kind.name) == "a file of 100 MB") {
                // Never grown; set aside whole where it would be rewritten, emptied when
                // it is the log (which starts afresh past 200000 bytes).
                std::uintmax_t largest = 0;
                for (const auto& entry : fs::directory_iterator(support))
                    if (entry.path().filename().string().starts_with(name))
                        largest = std::max(largest, fs::file_size(entry.path()));
                EXPECT_LE(largest, 100u << 20);
            }
            if (name == "sorvane.log" && std::string(kind.name) != "a file of 100 MB") {
                EXPECT_EQ(count(sorvane->output(), "sorvane: the log is not kept: " + file.string()
                                                       + " is not a regular file\n"),
                          1u)
                    << sorvane->output();
            }
        }
    }
}

TEST_F(StateFilesProcessTest, AWatchListWithOneBadAppKeepsTheOthersAndTheNextSaveWritesThem)
{
    std::ofstream(fs::path(support) / "watch.json")
        << R"({"watched":[{"bundleID":"a","name":"A"},{"bundleID":"x","name":2},{"bundleID":"b","name":"B"}]})";
    auto sorvane = launchListening("watch.json with one bad app");
    EXPECT_EQ(ask(R"({"op":"watch","app":"c","name":"C"})"), "ok");
    quit(*sorvane);
    std::ifstream in(fs::path(support) / "watch.json");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "{\n  \"watched\": [\n"
                           "    {\n      \"bundleID\": \"a\",\n      \"name\": \"A\"\n    },\n"
                           "    {\n      \"bundleID\": \"b\",\n      \"name\": \"B\"\n    },\n"
                           "    {\n      \"bundleID\": \"c\",\n      \"name\": \"C\"\n    }\n  ]\n}\n");
    EXPECT_NE(sorvane->output().find("watch.json: watched app 2 skipped"), std::string::npos) << sorvane->output();
}

TEST_F(StateFilesProcessTest, AnUnreadableWatchListIsMovedAsideNotOverwritten)
{
    const std::string junk = R"({"watched":[{"bundleID":"a","name":"A"}]} trailing)";
    std::ofstream(fs::path(support) / "watch.json") << junk;
    auto sorvane = launchListening("unparsable watch.json");
    EXPECT_EQ(ask(R"({"op":"watch","app":"n"})"), "ok");
    quit(*sorvane);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(support)) {
        if (entry.path().filename().string().starts_with("watch.json.unreadable-")) {
            ++aside;
            std::ifstream in(entry.path());
            std::stringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(bytes.str(), junk);
        }
    }
    EXPECT_EQ(aside, 1);
}

// Links at the log, at a state file and at the next temporary file's name: each
// target stays byte for byte.
TEST_F(StateFilesProcessTest, LinksAreNeverWrittenThrough)
{
    TempFolder elsewhere;
    const std::string bytes(260000, 'u');
    for (const char* target : {"log", "watch", "tmp"}) {
        elsewhere.write(target, bytes);
        ::chmod((elsewhere / target).c_str(), 0644);
    }
    fs::create_symlink(elsewhere / "log", fs::path(support) / "sorvane.log");
    fs::create_symlink(elsewhere / "watch", fs::path(support) / "watch.json");
    auto sorvane = launchListening("links");
    // The temporary name carries the pid, known only now.
    fs::create_symlink(elsewhere / "tmp", fs::path(support) / ("watch.json.tmp-" + std::to_string(sorvane->pid())));
    EXPECT_EQ(ask(R"({"op":"watch","app":"a"})"), "ok");
    quit(*sorvane);
    for (const char* target : {"log", "watch", "tmp"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(elsewhere.read(target), bytes);
        struct stat st {};
        ASSERT_EQ(::stat((elsewhere / target).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    EXPECT_FALSE(fs::is_symlink(fs::path(support) / "watch.json"));
}

// Temporary files of runs that died mid-save go at the next start; a live
// process's stay.
TEST_F(StateFilesProcessTest, TheStartRemovesTemporaryFilesOfDeadRuns)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    for (const std::string& name : std::vector<std::string>{"watch.json.tmp-" + dead, "orb.json.tmp-" + dead, "setup.json.tmp-1"})
        std::ofstream(fs::path(support) / name) << "{";
    auto sorvane = launchListening("stale temporary files");
    quit(*sorvane);
    EXPECT_FALSE(fs::exists(fs::path(support) / ("watch.json.tmp-" + dead)));
    EXPECT_FALSE(fs::exists(fs::path(support) / ("orb.json.tmp-" + dead)));
    EXPECT_TRUE(fs::exists(fs::path(support) / "setup.json.tmp-1"));
}

TEST_F(StateFilesProcessTest, ASupportFolderOthersMayWriteToKeepsNoState)
{
    ::chmod(support.c_str(), 0770);
    auto sorvane = launchListening("group-writable support folder");
    const std::string refused = "the folder " + support
        + " is not private (it must be a folder of this user that no one else can write to)";
    EXPECT_EQ(ask(R"({"op":"watch","app":"a"})"),
              "error: could not save the watched apps: " + refused + "; nothing changed");
    EXPECT_EQ(ask(R"({"op":"notify","app":"a","title":"Hello"})"), "ok (not watched)"); // not kept, not watched
    quit(*sorvane);
    EXPECT_NE(sorvane->output().find("sorvane: no state is saved: " + refused + "\n"), std::string::npos)
        << sorvane->output();
    EXPECT_TRUE(fs::is_empty(support));
}

// A watch the full disk could not save is answered with an error every time it is
// asked, never "ok", and is not made; once space returns the same watch saves it and
// the next start reads it. The failure is logged once.
TEST_F(StateFilesProcessTest, AFullDiskWatchIsNotReportedAsSavedAndIsSavedOnceSpaceReturns)
{
    if (::mount("tmpfs", support.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount {support};
    auto sorvane = launchListening("full disk");
    const fs::path fill = fs::path(support) / "fill";
    {
        std::ofstream out(fill, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size()) && out.flush()) {
        }
    }
    const auto watch = [](int n) {
        return R"({"op":"watch","app":"org.example.a-rather-long-identifier-to-fill-the-disk)" + std::to_string(n)
            + R"(","name":"A rather long name to fill the disk"})";
    };
    const std::string refused = "error: could not save the watched apps: " + support + "/watch.json: "
        + std::strerror(ENOSPC) + "; nothing changed";
    // Enough apps that the list no longer fits in what is left.
    std::optional<int> firstRefused;
    for (int n = 0; n < 20 && !firstRefused; ++n) {
        const std::string reply = ask(watch(n));
        if (reply != "ok") {
            EXPECT_EQ(reply, refused);
            firstRefused = n;
        }
    }
    ASSERT_TRUE(firstRefused) << "the disk never filled";
    EXPECT_EQ(ask(watch(*firstRefused)), refused) << "asked again: still not saved, so not \"ok\"";

    fs::remove(fill);
    EXPECT_EQ(ask(watch(*firstRefused)), "ok");
    quit(*sorvane);
    EXPECT_EQ(count(sorvane->output(), "sorvane: could not save the watched apps: "), 1u) << sorvane->output();

    std::stringstream saved;
    saved << std::ifstream(fs::path(support) / "watch.json").rdbuf();
    EXPECT_NE(saved.str().find("identifier-to-fill-the-disk" + std::to_string(*firstRefused) + "\""), std::string::npos)
        << saved.str();
    EXPECT_EQ(count(saved.str(), "\"bundleID\""), static_cast<std::size_t>(*firstRefused + 1));

    // The next start reads it: the app is watched, so its notifications are kept.
    auto again = launchListening("after the full disk");
    EXPECT_EQ(ask(R"({"op":"notify","app":"org.example.a-rather-long-identifier-to-fill-the-disk)"
                  + std::to_string(*firstRefused) + R"(","title":"Hello"})"),
              "ok");
    quit(*again);
}

TEST_F(StateFilesProcessTest, WatchingStopsAtTheBound)
{
    auto sorvane = launchListening("no watch.json");
    for (int n = 0; n < 32; ++n)
        ASSERT_EQ(ask(R"({"op":"watch","app":"org.example.app)" + std::to_string(n) + "\"}"), "ok");
    EXPECT_EQ(ask(R"({"op":"watch","app":"org.example.app32"})"),
              "error: cannot watch org.example.app32: 32 apps are watched already, the most there can be");
    quit(*sorvane);
}

// Ten thousand apps in "watch.json": the start is quick, the first 32 are kept (the
// 33rd is refused, the file rewritten after an unwatch holds 31) and the rest logged.
TEST_F(StateFilesProcessTest, AHugeWatchListStartsAndKeepsTheBound)
{
    std::ofstream(fs::path(support) / "watch.json") << watchJson(10'000);
    auto sorvane = launchListening("10,000 watched apps");
    EXPECT_EQ(ask(R"({"op":"watch","app":"org.example.new"})"),
              "error: cannot watch org.example.new: 32 apps are watched already, the most there can be");
    EXPECT_EQ(ask(R"({"op":"unwatch","app":"org.example.app0"})"), "ok");
    quit(*sorvane);
    std::ifstream in(fs::path(support) / "watch.json");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(count(saved.str(), "\"bundleID\""), 31u);
    EXPECT_NE(saved.str().find("org.example.app31\""), std::string::npos);
    EXPECT_EQ(saved.str().find("org.example.app32\""), std::string::npos);
    EXPECT_NE(sorvane->output().find("only the first 32 watched apps are kept; 9968 dropped, from org.example.app32 on"),
              std::string::npos)
        << sorvane->output();
}

} // namespace
