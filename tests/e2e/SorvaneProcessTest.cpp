// Starts the real sorvane executable with its own support folder and talks to it
// over its socket.

#include "core/socket/CommandClient.h"
#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/UnixAddress.h"
#include "tests/testkit/UnixClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each start names its support folder: some tests start on another than `home`.
class SorvaneProcessTest : public SorvaneTest {
protected:
    std::unique_ptr<Process> launch(const std::string& support, Process::Environment extra = {},
                                    std::vector<std::string> args = {"--no-system"}) const
    {
        extra.try_emplace("SORVANE_HOME", support);
        return SorvaneTest::launch(extra, args);
    }

    std::unique_ptr<Process> launchListening(const std::string& support) const
    {
        return SorvaneTest::launchListening({{"SORVANE_HOME", support}}, support + "/hud.sock");
    }
};

TEST_F(SorvaneProcessTest, AnswersEveryLineWithItsReply)
{
    auto sorvane = launchListening(home);
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());

    struct Case {
        std::string line;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"op":"ping"})", "pong"},
        {R"({"op":"remove"})", R"(error: missing "id")"},
        {R"({"id":"a","kind":"status","title":"Hello"})", "ok"},
        {R"({"id":"t","kind":"timer"})", "error: timer needs duration or endsAt"},
        {R"({"op":"notify","app":"org.example.Mail","title":"hi"})", "ok (not watched)"},
        {R"({"op":"watch","app":"org.example.Mail","name":"Mail"})", "ok"},
        {R"({"op":"notify","app":"ORG.example.mail","title":"hi","id":"n1"})", "ok"},
        {R"({"op":"notify","app":"org.example.Mail","id":"n1"})", "ok (not watched)"},
        {R"({"op":"orb"})", "ok"},
        {R"({"op":"orbscroll","dx":3})", "ok"},
        {R"({"op":"absorb"})", "ok"},
        {R"({"op":"unwatch","app":"org.example.mail"})", "ok"},
        {R"({"op":"Ping"})",
         R"(error: unknown op "Ping" (post, remove, clear, ping, quit, notify, orb, watch, unwatch, absorb, orbscroll))"},
        {"  \t{\"op\":\"ping\"}\t ", "pong"},
        {R"({"op":"clear"})", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(client.write(c.line + "\n"));
        EXPECT_EQ(client.readLine(), c.reply);
    }

    // Not JSON: an error, and the next line on the same connection is served.
    client.write("this is not json\n{\"op\":\"ping\"}\n");
    const auto error = client.readLine();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("error: ", 0), 0u) << *error;
    EXPECT_EQ(client.readLine(), "pong");

    // Framing: two lines in one write, one line over two writes, blank lines unanswered.
    client.write("{\"op\":\"ping\"}\n\n   \n{\"op\":\"remove\",\"id\":\"a\"}\n{\"op\":");
    EXPECT_EQ(client.readLine(), "pong");
    EXPECT_EQ(client.readLine(), "ok");
    client.write("\"ping\"}\n");
    EXPECT_EQ(client.readLine(), "pong");

    // The client namespace talks to it as any local tool would.
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");

    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0);
}

TEST_F(SorvaneProcessTest, QuitIsAnsweredThenTheSocketFileGoes)
{
    auto sorvane = launchListening(home);
    UnixClient client(socket);
    // A line queued behind "quit" must not keep the process from ending.
    client.write("{\"op\":\"quit\"}\n{\"op\":\"ping\"}\n");
    EXPECT_EQ(client.readLine(), "ok");
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
    EXPECT_FALSE(fs::exists(socket));
}

TEST_F(SorvaneProcessTest, QuitInTheMiddleOfABatchIsItsLastLine)
{
    auto sorvane = launchListening(home);
    UnixClient client(socket);
    UnixClient other(socket);
    ASSERT_TRUE(other.write("{\"op\":\"ping\"}\n"));
    ASSERT_EQ(other.readLine(), "pong");
    client.write("{\"id\":\"a\",\"kind\":\"status\"}\n{\"op\":\"quit\"}\n"
                 "{\"id\":\"b\",\"kind\":\"status\"}\n{\"op\":\"ping\"}\n");
    EXPECT_EQ(client.readLine(), "ok");
    EXPECT_EQ(client.readLine(), "ok");
    EXPECT_TRUE(client.closedByPeer()) << client.pending();
    EXPECT_TRUE(other.closedByPeer());
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
    EXPECT_FALSE(fs::exists(socket));
}

// Written in one go before reading anything: every post is answered, none is lost.
// (Beyond about 6,000 such posts the client and the server used to wait for each
// other for ever; the core's own test sends 100,000.)
TEST_F(SorvaneProcessTest, TwentyThousandPostsInOneWriteAreAllAnswered)
{
    auto sorvane = launchListening(home);
    UnixClient client(socket);
    const timeval limit {120, 0}; // a server that stops reading fails instead of hanging
    ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    constexpr int kPosts = 20'000;
    std::string batch;
    for (int n = 0; n < kPosts; ++n) {
        batch += R"({"op":"post","id":"p)" + std::to_string(n % 20)
            + R"(","kind":"progress","title":"Copying","value":0.5})" "\n";
    }
    batch += "{\"op\":\"ping\"}\n";
    ASSERT_TRUE(client.write(batch));
    int answered = 0;
    while (answered < kPosts && client.readLine() == "ok")
        ++answered;
    EXPECT_EQ(answered, kPosts);
    EXPECT_EQ(client.readLine(), "pong");
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
}

TEST_F(SorvaneProcessTest, TerminationSignalsEndTheRunInOrder)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        auto sorvane = launchListening(home);
        ASSERT_TRUE(fs::exists(socket));
        sorvane->signal(sig);
        EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
        EXPECT_FALSE(fs::exists(socket));
    }
}

// One of the signal sets of /proc/<pid>/status ("SigBlk", "SigIgn", "SigCgt").
std::uint64_t signalSet(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << "no " << name << " for " << pid;
    return 0;
}

TEST_F(SorvaneProcessTest, WhatItStartsInheritsNoBlockedOrIgnoredSignal)
{
    // The mask and the ignored set of the main thread pass to every process it starts;
    // caught signals go back to their default there.
    auto sorvane = launchListening(home);
    const auto bit = [](int sig) { return std::uint64_t {1} << (sig - 1); };
    const std::uint64_t ours = bit(SIGINT) | bit(SIGTERM) | bit(SIGPIPE);
    EXPECT_EQ(signalSet(sorvane->pid(), "SigBlk") & ours, 0u);
    EXPECT_EQ(signalSet(sorvane->pid(), "SigIgn") & ours, 0u);
    EXPECT_EQ(signalSet(sorvane->pid(), "SigCgt") & ours, ours);
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0);
}

TEST_F(SorvaneProcessTest, ASecondInstanceIsRefusedAndTheFirstGoesOn)
{
    auto first = launchListening(home);
    auto second = launch(home);
    EXPECT_EQ(second->waitForExit(), 1);
    EXPECT_NE(second->output().find("sorvane: another Sorvane is already listening on " + socket + "\n"),
              std::string::npos)
        << second->output();
    EXPECT_EQ(second->output().find("listening on " + socket + "\n" + "sorvane: listening"), std::string::npos);
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(), 0);
}

TEST_F(SorvaneProcessTest, AStaleSocketFileIsReplaced)
{
    // A socket file whose listener is gone, as a killed run leaves it.
    fs::create_directories(home);
    ::chmod(home.c_str(), 0700);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unixAddress(socket);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(socket));

    auto sorvane = launchListening(home);
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0);
}

TEST_F(SorvaneProcessTest, RefusesUnsafeOrUnusableSocketPaths)
{
    // A support folder anyone can write in.
    const std::string open = dir / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    {
        auto sorvane = launch(open);
        EXPECT_EQ(sorvane->waitForExit(), 1);
        EXPECT_NE(sorvane->output().find("sorvane: " + open +
                                         " is not a folder only this user can write in: the socket is not put there\n"),
                  std::string::npos)
            << sorvane->output();
        EXPECT_FALSE(fs::exists(open + "/hud.sock"));
    }
    // A socket path of 104 bytes.
    const std::string base = dir.path().string() + "/";
    const std::string tooLong = base + std::string(104 - base.size(), 's');
    {
        auto sorvane = launch(home, {{"SORVANE_SOCKET", tooLong}});
        EXPECT_EQ(sorvane->waitForExit(), 1);
        EXPECT_NE(sorvane->output().find("sorvane: socket path too long (105 bytes): " + tooLong + "\n"),
                  std::string::npos)
            << sorvane->output();
    }
}

TEST_F(SorvaneProcessTest, WatchedAppsOutliveTheRun)
{
    {
        auto sorvane = launchListening(home);
        EXPECT_EQ(CommandClient::send(socket, R"({"op":"watch","app":"org.example.Chat","name":"Chat"})", 5.0), "ok");
        EXPECT_EQ(CommandClient::send(socket, R"({"op":"quit"})", 5.0), "ok");
        EXPECT_EQ(sorvane->waitForExit(), 0);
    }
    EXPECT_NE(dir.read("support/watch.json").find("org.example.Chat"), std::string::npos);

    // Started without "--no-system" this time: the flag is optional.
    auto sorvane = launch(home, {}, {});
    ASSERT_TRUE(sorvane->waitForOutput("sorvane: listening on " + socket + "\n")) << sorvane->output();
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"notify","app":"org.example.Chat","title":"x"})", 5.0), "ok");
    sorvane->signal(SIGINT);
    EXPECT_EQ(sorvane->waitForExit(), 0);
}

TEST_F(SorvaneProcessTest, ServesWithoutADisplayOnItsOwn)
{
    auto sorvane = launch(home, {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(sorvane->waitForOutput("sorvane: listening on " + socket + "\n")) << sorvane->output();
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0);
}

} // namespace
