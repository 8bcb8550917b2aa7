// The real sorvane process on a desktop of its own: a flood of distinct cards from one
// client, and the display going away under it.

#include "core/widgets/WidgetStore.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixClient.h"
#include "tests/testkit/X11Windows.h"
#include "tests/testkit/XDesktop.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* executable()
{
    return std::getenv("SORVANE_EXE");
}

// How many viewable top-level windows of the process the X server shows.
class SorvaneDesktopX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!executable())
            GTEST_SKIP() << "SORVANE_EXE is not set";
    }

    // Starts sorvane on `desktop` and waits until it listens.
    std::unique_ptr<Process> launch(const XDesktop& desktop)
    {
        auto p = std::make_unique<Process>(
            executable(), std::vector<std::string> {"--no-system"},
            Process::Environment {{"SORVANE_HOME", home},
                                  {"HOME", folder.path().string()},
                                  {"DISPLAY", desktop.display()},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  {"SORVANE_NO_WELCOME", "1"},
                                  {"XDG_DATA_HOME", folder / "data"},
                                  {"XDG_CONFIG_HOME", folder / "config"},
                                  {"SORVANE_SOCKET", std::nullopt},
                                  {"SORVANE_ORB", std::nullopt},
                                  {"SORVANE_WATCH", std::nullopt},
                                  {"SORVANE_LAYOUT", std::nullopt}});
        EXPECT_TRUE(p->waitForOutput("sorvane: listening on " + socket + "\n")) << p->output();
        return p;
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

} // namespace
