// The real sorvane, with its system sources, where the system bus accepts
// connections and never answers: a bus daemon that hangs.

#include "core/socket/CommandClient.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/SilentBus.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(HungSystemBusTest, PingsAreAnsweredWhileTheSystemBusNeverAnswers)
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
                     {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-session-bus")}});
    ASSERT_TRUE(sorvane.isStarted());
    ASSERT_TRUE(sorvane.waitForOutput("sorvane: listening on " + support + "/hud.sock\n", 10s)) << sorvane.output();

    // Every use of the system bus (the battery, the screen lock and sleep) is
    // reached off the main thread, which answers the socket's lines throughout.
    std::vector<double> latencies;
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(CommandClient::send(support + "/hud.sock", R"({"op":"ping"})", 5.0), "pong") << sorvane.output();
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("ping while the system bus never answers: median %.2f ms, worst %.2f ms of %zu\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());

    EXPECT_EQ(CommandClient::send(support + "/hud.sock", R"({"op":"quit"})", 5.0), "ok") << sorvane.output();
    EXPECT_EQ(sorvane.waitForExit(), 0) << sorvane.output();
}
