// The real sorvane executable while it has no descriptor to spare: a start with too few
// ends with a clear message; at run time, whatever it draws or bakes then must not end
// it, and its socket answers again once descriptors return.

#include "core/socket/CommandClient.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/UnixClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class DescriptorShortageTest : public SorvaneTest {
protected:
    std::unique_ptr<Process> launch() const
    {
        // The sanitizer checks a virtual call by writing the object's memory into a
        // pipe of its own; without a descriptor it takes every such call for a bad one.
        // Its reports then go on instead of ending the process, which is the sanitizer's
        // end, not the program's.
        return SorvaneTest::launch({{"UBSAN_OPTIONS", "halt_on_error=0:print_stacktrace=0"}});
    }
};

TEST_F(DescriptorShortageTest, AStartWithTooFewDescriptorsSaysSoAndEnds)
{
    // Below what start-up needs GLib aborted the process, or the socket was refused for a
    // misleading reason.
    for (const char* limit : {"--nofile=12", "--nofile=20", "--nofile=63"}) {
        SCOPED_TRACE(limit);
        Process sorvane("/usr/bin/prlimit", {limit, SorvaneRun::executable(), "--no-system"},
                        SorvaneRun::environment(dir, home));
        EXPECT_EQ(sorvane.waitForExit(), 1) << sorvane.output();
        EXPECT_NE(sorvane.output().find("sorvane: it needs at least 64 open files, and this process may open "),
                  std::string::npos)
            << sorvane.output();
        EXPECT_FALSE(fs::exists(socket));
    }
    auto sorvane = std::make_unique<Process>("/usr/bin/prlimit",
                                             std::vector<std::string> {"--nofile=64", SorvaneRun::executable(), "--no-system"},
                                             SorvaneRun::environment(dir, home));
    EXPECT_TRUE(sorvane->waitForOutput(SorvaneRun::listeningLine(socket))) << sorvane->output();
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
}

TEST_F(DescriptorShortageTest, AWatchTheSheetAndACardWithoutDescriptorsEndNothingAndThePingAnswersAfter)
{
    auto sorvane = launch();
    ASSERT_TRUE(sorvane->waitForOutput(SorvaneRun::listeningLine(socket))) << sorvane->output();
    const pid_t pid = sorvane->pid();
    // Connected before the shortage: no new client can be accepted during it.
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());
    // Answered on the main thread, so start-up has ended.
    ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
    ASSERT_EQ(client.readLine(), "pong") << sorvane->output();

    rlimit saved {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::max<rlim_t>(3, SorvaneRun::openDescriptors(pid) / 2);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0);

    // The first watch fills the orb, the sheet opens (the water's next level is baked),
    // and a card is drawn.
    const std::string lines = std::string("{\"op\":\"watch\",\"app\":\"org.gnome.Evolution\",\"name\":\"Mail\"}\n") +
                              "{\"op\":\"orb\",\"open\":true,\"app\":\"org.gnome.Evolution\"}\n" +
                              "{\"id\":\"build\",\"kind\":\"progress\",\"app\":\"make\",\"title\":\"Building\","
                              "\"value\":0.4}\n" +
                              "{\"op\":\"ping\"}\n";
    ASSERT_TRUE(client.write(lines));
    std::vector<std::optional<std::string>> replies;
    for (int i = 0; i < 4; ++i)
        replies.push_back(client.readLine());
    // The sheet's opening, the card's frames and the bake run on after the replies; a
    // process they end has ended well within this window.
    const std::optional<int> ended = sorvane->waitForExit(3s);
    EXPECT_EQ(ended, std::nullopt) << sorvane->output();
    // The watch is taken, but its file cannot be written: it says so instead of "ok".
    EXPECT_TRUE(replies[0] && replies[0]->starts_with("error: could not save the watched apps: "))
        << replies[0].value_or("(no reply)");
    const std::vector<std::optional<std::string>> rest(replies.begin() + 1, replies.end());
    const std::vector<std::optional<std::string>> expected {"ok", "ok", "pong"};
    EXPECT_EQ(rest, expected) << sorvane->output();

    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &saved, nullptr), 0);
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong");
    ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
    EXPECT_EQ(client.readLine(), "pong");

    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
    EXPECT_FALSE(fs::exists(socket));
}

} // namespace
