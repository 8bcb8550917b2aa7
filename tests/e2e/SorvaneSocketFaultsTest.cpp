// The real sorvane executable against a hostile or clumsy setting of its socket: a
// file in the way, no TMPDIR with a long support path, a moment without descriptors.

#include "core/socket/CommandClient.h"
#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/UnixClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One number of /proc/<pid>/task/<tid>/status ("voluntary_ctxt_switches", ...).
std::optional<long> taskStatus(pid_t pid, const std::string& tid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    }
    return std::nullopt;
}

// The thread of the process with this name, by its /proc entry.
std::string threadNamed(pid_t pid, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name)
            return entry.path().filename().string();
    }
    return "";
}

using SorvaneRun::openDescriptors;
using SorvaneRun::waitUntil;

using SorvaneSocketFaultsTest = SorvaneTest;

TEST_F(SorvaneSocketFaultsTest, AFileAtTheSocketPathStaysAsItIsAndTheStartFails)
{
    const std::string precious = dir / "notes.txt";
    dir.write("notes.txt", "the user's notes\n");
    auto sorvane = launch({{"SORVANE_SOCKET", precious}});
    EXPECT_EQ(sorvane->waitForExit(), 1);
    EXPECT_NE(sorvane->output().find("sorvane: " + precious + " is in the way: it is not a socket of this user's, "
                                     "so it is left alone\n"),
              std::string::npos)
        << sorvane->output();
    EXPECT_TRUE(fs::is_regular_file(precious));
    EXPECT_EQ(dir.read("notes.txt"), "the user's notes\n");
}

TEST_F(SorvaneSocketFaultsTest, ALongSupportPathWithoutTMPDIRServesInTheUsersOwnTmpFolder)
{
    const std::string base = dir.path().string() + "/";
    const std::string longHome = base + std::string(110 - base.size(), 'h');
    const std::string folder = "/tmp/sorvane-" + std::to_string(::getuid());
    const std::string expected = folder + "/hud.sock";
    try {
        (void)CommandClient::send(expected, R"({"op":"ping"})", 1.0);
        GTEST_SKIP() << "another run already serves at " << expected;
    } catch (const std::exception&) {
        // Free, as it should be.
    }
    const bool folderWasThere = fs::exists(folder);

    auto sorvane = launch({{"SORVANE_HOME", longHome}, {"TMPDIR", std::nullopt}});
    ASSERT_TRUE(sorvane->waitForOutput("sorvane: listening on " + expected + "\n")) << sorvane->output();
    EXPECT_EQ(CommandClient::send(expected, R"({"op":"ping"})", 5.0), "pong");
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
    EXPECT_FALSE(fs::exists(expected));
    if (!folderWasThere) {
        std::error_code error;
        fs::remove(folder, error); // only when empty
    }
}

TEST_F(SorvaneSocketFaultsTest, AnswersAgainAfterAMomentWithoutDescriptors)
{
    auto sorvane = launch();
    ASSERT_TRUE(sorvane->waitForOutput("sorvane: listening on " + socket + "\n")) << sorvane->output();
    const pid_t pid = sorvane->pid();
    std::string server;
    // The thread names itself once it runs.
    ASSERT_TRUE(waitUntil([&] { return !(server = threadNamed(pid, "sorvane.server")).empty(); }));
    const std::size_t idle = openDescriptors(pid);
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
    // The server has closed that client's descriptor and waits for the next one.
    ASSERT_TRUE(waitUntil([&] { return openDescriptors(pid) <= idle; }));
    const auto rounds = taskStatus(pid, server, "voluntary_ctxt_switches");
    ASSERT_TRUE(rounds);

    // Below what it holds: no descriptor can be opened, none is taken away.
    rlimit saved {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::max<rlim_t>(3, openDescriptors(pid) / 2);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0);
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());
    // Its server thread woke for the client and went back to waiting: the accept failed.
    EXPECT_TRUE(waitUntil([&] { return taskStatus(pid, server, "voluntary_ctxt_switches") > rounds; }));
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &saved, nullptr), 0);

    // Nothing else happens meanwhile: no client leaves, none connects.
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
    EXPECT_EQ(client.readLine(2s), "pong");
    RecordProperty("answered_after_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - freed)
                                                           .count()));

    auto second = launch();
    EXPECT_EQ(second->waitForExit(), 1);
    EXPECT_NE(second->output().find("sorvane: another Sorvane is already listening on " + socket + "\n"),
              std::string::npos)
        << second->output();
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
}

} // namespace
