// The real sorvane process on a desktop of its own: a flood of distinct cards from one
// client, the display going away under it, a frozen X server at rest, with the message
// sheet open and while windows are to be made, and a session bus that never answers.

#include "core/widgets/WidgetStore.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixClient.h"
#include "tests/testkit/X11Windows.h"
#include "tests/testkit/XDesktop.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Freezes a process for as long as it lives and lets it go again however the test ends,
// so a failing expectation never leaves a stopped X server behind.
class Frozen final {
public:
    explicit Frozen(pid_t pid)
        : m_pid(pid)
    {
        ::kill(m_pid, SIGSTOP);
    }
    ~Frozen() { ::kill(m_pid, SIGCONT); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

private:
    pid_t m_pid;
};

// How many viewable top-level windows of the process the X server shows.
class SorvaneDesktopX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SorvaneRun::executable().empty())
            GTEST_SKIP() << "SORVANE_EXE is not set";
    }

    // Starts sorvane on `desktop` and waits until it listens.
    std::unique_ptr<Process> launch(const XDesktop& desktop)
    {
        auto p = std::make_unique<Process>(SorvaneRun::executable(), std::vector<std::string> {"--no-system"},
                                           SorvaneRun::desktopEnvironment(folder, home, desktop.display()));
        EXPECT_TRUE(p->waitForOutput(SorvaneRun::listeningLine(socket))) << p->output();
        return p;
    }

    // Starts sorvane on `desktop` and lets it come to rest: only the orb shows (nothing is
    // being made) and the water's start has passed. The water settles within a few seconds
    // and then runs its rest loop; until then each frame is a widget repaint, which waits
    // for the server (Qt's own). Nothing outside the process tells the moment, so this
    // gives it time.
    std::unique_ptr<Process> launchToRest(const XDesktop& desktop)
    {
        auto sorvane = launch(desktop);
        EXPECT_TRUE(SorvaneRun::waitUntil(
            [&] { return !viewableWindowsOf(desktop.display(), sorvane->pid()).empty(); }, 20s));
        EXPECT_EQ(viewableWindowsOf(desktop.display(), sorvane->pid()).size(), 1u);
        ::poll(nullptr, 0, 5000);
        return sorvane;
    }

    // Over several of the app's one-second ticks, every ping is answered while the X server
    // answers nothing (2 s per reply stands for "not stuck on the server"); the server
    // back, the app goes on and ends in order.
    static void pingsWhileFrozen(const XDesktop& desktop, UnixClient& client, Process& sorvane)
    {
        {
            const Frozen frozen(desktop.serverPid());
            for (int n = 0; n < 8; ++n) {
                SCOPED_TRACE(n);
                ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
                ASSERT_EQ(client.readLine(2s), "pong") << sorvane.output();
                ::poll(nullptr, 0, 400);
            }
        }
        ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
        EXPECT_EQ(client.readLine(), "pong");
        sorvane.signal(SIGTERM);
        EXPECT_EQ(sorvane.waitForExit(), 0) << sorvane.output();
    }

    TempFolder folder;
    std::string home = folder / "support";
    std::string socket = home + "/hud.sock";
};

TEST_F(SorvaneDesktopX11Test, TheRunEndsInOrderWhenTheDisplayGoesAway)
{
    auto desktop = std::make_unique<XDesktop>(XDesktop::Options {.windowManager = false, .compositor = false});
    if (!desktop->isRunning())
        GTEST_SKIP() << "no X server: " << desktop->problem();
    auto sorvane = launch(*desktop);
    ASSERT_TRUE(fs::exists(socket));

    desktop.reset();
    // Qt's own status for a lost display is kept; the socket file goes as at SIGTERM.
    EXPECT_EQ(sorvane->waitForExit(), 1) << sorvane->output();
    EXPECT_FALSE(fs::exists(socket)) << sorvane->output();
}

TEST_F(SorvaneDesktopX11Test, TenThousandDistinctCardsFromOneClientStopAtTheBound)
{
    XDesktop desktop;
    if (!desktop.isRunning())
        GTEST_SKIP() << "no X desktop: " << desktop.problem();
    auto sorvane = launch(desktop);
    const std::size_t before = viewableWindowsOf(desktop.display(), sorvane->pid()).size();

    // One client writes every post as fast as it can, a ping among them every 500
    // lines, while a reader takes the replies.
    constexpr int kPosts = 10'000;
    constexpr int kPingEvery = 500;
    constexpr int kBound = static_cast<int>(WidgetStore::kMaxCards);
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());
    const timeval limit {120, 0}; // a server that stops reading fails instead of hanging
    ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::thread writer([&] {
        std::string batch;
        for (int n = 0; n < kPosts; ++n) {
            batch += R"({"id":"flood-)" + std::to_string(n) + R"(","kind":"progress","title":"Copying","value":0.5})"
                "\n";
            if ((n + 1) % kPingEvery == 0)
                batch += "{\"op\":\"ping\"}\n";
        }
        client.write(batch);
    });
    int ok = 0;
    int refused = 0;
    int pongs = 0;
    int other = 0;
    for (int n = 0; n < kPosts + kPosts / kPingEvery; ++n) {
        const auto reply = client.readLine(60s);
        if (!reply)
            break;
        if (*reply == "ok")
            ++ok;
        else if (*reply == "pong")
            ++pongs;
        else if (reply->starts_with("error: too many cards"))
            ++refused;
        else
            ++other;
    }
    writer.join();
    EXPECT_EQ(ok, kBound);
    EXPECT_EQ(refused, kPosts - kBound);
    EXPECT_EQ(pongs, kPosts / kPingEvery);
    EXPECT_EQ(other, 0);

    // The cards of the bound show, and not one more.
    std::size_t shown = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((shown = viewableWindowsOf(desktop.display(), sorvane->pid()).size()) < before + kBound
           && std::chrono::steady_clock::now() < deadline)
        ::poll(nullptr, 0, 50);
    EXPECT_EQ(shown, before + kBound);

    // A live id still updates and a removal makes room.
    UnixClient more(socket);
    ASSERT_TRUE(more.write(R"({"id":"flood-3","kind":"progress","value":0.9})" "\n"
                           R"({"op":"remove","id":"flood-4"})" "\n"
                           R"({"id":"late","kind":"status","title":"Late"})" "\n"
                           "{\"op\":\"ping\"}\n"));
    EXPECT_EQ(more.readLine(), "ok");
    EXPECT_EQ(more.readLine(), "ok");
    EXPECT_EQ(more.readLine(), "ok");
    EXPECT_EQ(more.readLine(), "pong");
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
}

TEST_F(SorvaneDesktopX11Test, PingsAnswerWhileTheXServerIsFrozenAtRest)
{
    XDesktop desktop;
    if (!desktop.isRunning())
        GTEST_SKIP() << "no X desktop: " << desktop.problem();
    auto sorvane = launchToRest(desktop);
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
    ASSERT_EQ(client.readLine(), "pong");
    pingsWhileFrozen(desktop, client, *sorvane);
}

// With the message sheet open, the app watches every frame for the pointer leaving it:
// a question to the X server that must not wait for the answer.
TEST_F(SorvaneDesktopX11Test, PingsAnswerWhileTheXServerIsFrozenWithTheSheetOpen)
{
    XDesktop desktop;
    if (!desktop.isRunning())
        GTEST_SKIP() << "no X desktop: " << desktop.problem();
    fs::create_directories(home);
    std::ofstream(home + "/watch.json")
        << R"({"watched":[{"bundleID":"org.example.one","name":"One"},{"bundleID":"org.example.two","name":"Two"}]})";
    auto sorvane = launch(desktop);
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.write("{\"op\":\"orb\",\"open\":true}\n"));
    ASSERT_EQ(client.readLine(), "ok");
    // The sheet's opening runs for a moment; frozen mid-way or after, the app must go on.
    ::poll(nullptr, 0, 1000);
    pingsWhileFrozen(desktop, client, *sorvane);
}

// A post, the absorb and the sheet each make a window the first time, which waits for
// the X server's replies: while the server does not answer they wait for it instead of
// holding the app, and their windows come once it is back.
TEST_F(SorvaneDesktopX11Test, CommandsThatMakeWindowsAnswerWhileTheXServerIsFrozen)
{
    XDesktop desktop;
    if (!desktop.isRunning())
        GTEST_SKIP() << "no X desktop: " << desktop.problem();
    auto sorvane = launchToRest(desktop);
    UnixClient client(socket);
    ASSERT_TRUE(client.isConnected());

    {
        const Frozen frozen(desktop.serverPid());
        for (const std::string line : {R"({"op":"post","id":"copy","kind":"progress","title":"Copying","progress":0.5})",
                                       R"({"op":"absorb","x":100,"y":100,"width":300,"height":200})",
                                       R"({"op":"orb","open":true})"}) {
            SCOPED_TRACE(line);
            ASSERT_TRUE(client.write(line + "\n"));
            ASSERT_EQ(client.readLine(2s), "ok") << sorvane->output();
            ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
            ASSERT_EQ(client.readLine(2s), "pong") << sorvane->output();
        }
    }
    // The orb, the card and the sheet.
    EXPECT_TRUE(SorvaneRun::waitUntil(
        [&] { return viewableWindowsOf(desktop.display(), sorvane->pid()).size() >= 3; }, 10s));
    sorvane->signal(SIGTERM);
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
}

// Qt's screen-reader bridge, which only the X11 platform starts, reaches the session bus
// as the event loop starts; a bus that takes the connection and never greets held the
// app there, before the socket listened, and SIGTERM was never read.
TEST_F(SorvaneDesktopX11Test, StartsServesAndEndsWhileTheSessionBusNeverAnswers)
{
    XDesktop desktop(XDesktop::Options {.windowManager = false, .compositor = false});
    if (!desktop.isRunning())
        GTEST_SKIP() << "no X server: " << desktop.problem();
    // Connects queue in its backlog; nothing is ever read or written.
    const std::string bus = folder / "bus";
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, bus.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 64), 0);

    Process sorvane(SorvaneRun::executable(), {"--no-system"},
                    SorvaneRun::changed(SorvaneRun::desktopEnvironment(folder, home, desktop.display()),
                                        {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus}}));
    EXPECT_TRUE(sorvane.waitForOutput(SorvaneRun::listeningLine(socket), 15s)) << sorvane.output();
    EXPECT_NE(sorvane.output().find("does not answer: screen readers cannot reach Sorvane"), std::string::npos)
        << sorvane.output();
    UnixClient client(socket);
    ASSERT_TRUE(client.write("{\"op\":\"ping\"}\n"));
    EXPECT_EQ(client.readLine(5s), "pong");
    sorvane.signal(SIGTERM);
    EXPECT_EQ(sorvane.waitForExit(15s), 0) << sorvane.output();
    ::close(silent);
}

} // namespace
