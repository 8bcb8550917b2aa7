// The real sorvane, with its system sources, where the system bus accepts
// connections and never answers: a bus daemon that hangs.

#include "core/socket/CommandClient.h"
#include "tests/testkit/SilentBus.h"
#include "tests/testkit/SorvaneTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono_literals;

using HungSystemBusTest = SorvaneTest;

TEST_F(HungSystemBusTest, PingsAreAnsweredWhileTheSystemBusNeverAnswers)
{
    SilentBus bus;
    ASSERT_TRUE(bus.isListening());
    // With its system sources.
    auto sorvane = launch({{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-session-bus")}},
                          {});
    ASSERT_TRUE(sorvane->waitForOutput(SorvaneRun::listeningLine(socket), 10s)) << sorvane->output();

    // Every use of the system bus (the battery, the screen lock and sleep) is
    // reached off the main thread, which answers the socket's lines throughout.
    std::vector<double> latencies;
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong") << sorvane->output();
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("ping while the system bus never answers: median %.2f ms, worst %.2f ms of %zu\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());

    EXPECT_EQ(CommandClient::send(socket, R"({"op":"quit"})", 5.0), "ok") << sorvane->output();
    EXPECT_EQ(sorvane->waitForExit(), 0) << sorvane->output();
}
