// The real sorvane process on the test desktop with a session bus of the test's own and a
// stand-in notification server: notify-send from a watched app gives the orb its red badge
// through the recorded store, and no status card appears.
#include "tests/testkit/FakeNotificationServer.h"
#include "tests/testkit/PrivateSessionBus.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixClient.h"
#include "tests/testkit/X11TestApp.h"
#include "tests/testkit/X11Windows.h"

#include <QFile>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using SorvaneRun::waitUntil;

// Pixels of the badge's red (about 255, 59, 48) inside `area` of a screenshot.
int redPixels(const QImage& shot, const QRect& area)
{
    int count = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                ++count;
        }
    }
    return count;
}

} // namespace

TEST(NotificationsX11Test, NotifySendFromAWatchedAppGivesTheRedBadgeAndNoCard)
{
    const char* exe = std::getenv("SORVANE_EXE");
    if (!exe)
        GTEST_SKIP() << "SORVANE_EXE is not set";
    if (!x11Desktop().isRunning())
        GTEST_SKIP() << "no X desktop: " << x11Desktop().problem();
    if (!XDesktop::hasTool("notify-send") || !XDesktop::hasTool("import"))
        GTEST_SKIP() << "missing notify-send or import (scripts/deps --test installs libnotify-bin, imagemagick)";
    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.problem();
    FakeNotificationServer server(bus.address());
    ASSERT_TRUE(server.isRunning());

    TempFolder folder;
    const std::string home = folder / "support";
    // Away from the middle of the screen, where a new X server leaves the pointer: resting on
    // the hub there would show its tooltip, a window of ours beside the orb.
    folder.write("support/orb.json", R"({"x":0.25,"y":0.25})");
    Process sorvane(exe, {"--no-system"},
                    SorvaneRun::changed(SorvaneRun::desktopEnvironment(folder, home, x11Desktop().display()),
                                        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
    ASSERT_TRUE(sorvane.waitForOutput(SorvaneRun::listeningLine(home + "/hud.sock"))) << sorvane.output();
    QRect orb;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = viewableWindowsOf(x11Desktop().display(), sorvane.pid());
            if (shown.size() != 1 || shown.front().width() != shown.front().height())
                return false;
            orb = shown.front();
            return true;
        },
        15s))
        << "no orb window";

    {
        UnixClient client(home + "/hud.sock");
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(client.write(R"({"op":"watch","app":"org.example.Mail","name":"Mail"})" "\n"));
        ASSERT_EQ(client.readLine().value_or(""), "ok");
    }
    const std::string before = std::string(SORVANE_BINARY_DIR) + "/x11-notify-before.png";
    ASSERT_TRUE(x11Desktop().screenshot(before));
    const int redBefore = redPixels(QImage(QString::fromStdString(before)), orb);

    Process notify("/usr/bin/notify-send", {"-a", "Mail", "-h", "string:desktop-entry:org.example.Mail", "Hello", "Body"},
                   Process::Environment {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_EQ(notify.waitForExit(10s), 0) << notify.output();
    const auto sent = std::chrono::steady_clock::now();

    const std::string after = std::string(SORVANE_BINARY_DIR) + "/x11-notify-badge.png";
    int redAfter = 0;
    const bool badge = waitUntil(
        [&] {
            if (!x11Desktop().screenshot(after))
                return false;
            redAfter = redPixels(QImage(QString::fromStdString(after)), orb);
            return redAfter > redBefore + 20;
        },
        3s);
    EXPECT_TRUE(badge) << "no red badge within 3 s of notify-send (red pixels " << redBefore << " -> " << redAfter
                       << ")\n"
                       << sorvane.output();
    std::cerr << "badge after " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - sent)
                                       .count()
              << " ms\n";

    // The watch made the poll look at once, before the poll that brought the badge: a
    // store it could not read would have put its card up by now.
    EXPECT_EQ(viewableWindowsOf(x11Desktop().display(), sorvane.pid()).size(), 1U) << "a card window appeared";
    EXPECT_EQ(sorvane.output().find("not recorded"), std::string::npos) << sorvane.output();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(home + "/notifications.db")));
}
