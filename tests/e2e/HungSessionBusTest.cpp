// The real sorvane where the session bus accepts connections and never answers: the
// setup window's accessibility status, the screen saver watches and the notification
// monitor all reach for it at start.

#include "core/socket/CommandClient.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/SilentBus.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;

TEST(HungSessionBusTest, StartsServesAndEndsOnSigtermWhileTheSessionBusNeverAnswers)
{
    const char* exe = std::getenv("SORVANE_EXE");
    if (!exe)
        GTEST_SKIP() << "needs SORVANE_EXE";
    SilentBus bus;
    ASSERT_TRUE(bus.isListening());
    TempFolder dir;
    const std::string support = dir / "support";
    Process sorvane(exe, {},
                    {{"SORVANE_HOME", support},
                     {"HOME", dir.path().string()},
                     {"QT_QPA_PLATFORM", "offscreen"},
                     {"SORVANE_SOCKET", std::nullopt},
                     {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                     {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(sorvane.isStarted());
    const auto started = std::chrono::steady_clock::now();
    // The limit only keeps a hang from holding the suite: before the mend no line came at all.
    ASSERT_TRUE(sorvane.waitForOutput("sorvane: listening on " + support + "/hud.sock\n", 20s)) << sorvane.output();
    std::printf("listening %.2f s after the start while the session bus never answers\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // A watched app: the poll and the setup window's questions run too.
    EXPECT_EQ(CommandClient::send(support + "/hud.sock", R"({"op":"watch","app":"org.example.Mail","name":"Mail"})", 5.0),
              "ok")
        << sorvane.output();
    EXPECT_EQ(CommandClient::send(support + "/hud.sock", R"({"op":"ping"})", 5.0), "pong") << sorvane.output();

    // The monitor gives up on the bus on its own, without a word from it.
    EXPECT_TRUE(sorvane.waitForOutput("notifications from the desktop are not recorded", 20s)) << sorvane.output();
    EXPECT_EQ(CommandClient::send(support + "/hud.sock", R"({"op":"ping"})", 5.0), "pong") << sorvane.output();

    sorvane.signal(SIGTERM);
    const auto status = sorvane.waitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end it:\n" << sorvane.output();
    EXPECT_EQ(*status, 0) << sorvane.output();
}
