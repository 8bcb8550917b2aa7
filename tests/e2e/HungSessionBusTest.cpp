// The real sorvane where the session bus accepts connections and never answers: the
// setup window's accessibility status, the screen saver watches and the notification
// monitor all reach for it at start.

#include "core/socket/CommandClient.h"
#include "tests/testkit/SilentBus.h"
#include "tests/testkit/SorvaneTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <string>

using namespace std::chrono_literals;

using HungSessionBusTest = SorvaneTest;

TEST_F(HungSessionBusTest, StartsServesAndEndsOnSigtermWhileTheSessionBusNeverAnswers)
{
    SilentBus bus;
    ASSERT_TRUE(bus.isListening());
    const auto started = std::chrono::steady_clock::now();
    // The wait's limit only keeps a hang from holding the suite: before the mend no line came at all.
    // With its system sources, which reach for the system bus.
    auto sorvane = launch({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}}, {});
    ASSERT_TRUE(sorvane->waitForOutput(SorvaneRun::listeningLine(socket), 20s)) << sorvane->output();
    std::printf("listening %.2f s after the start while the session bus never answers\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // A watched app: the poll and the setup window's questions run too.
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"watch","app":"org.example.Mail","name":"Mail"})", 5.0),
              "ok")
        << sorvane->output();
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong") << sorvane->output();

    // The monitor gives up on the bus on its own, without a word from it.
    EXPECT_TRUE(sorvane->waitForOutput("notifications from the desktop are not recorded", 20s)) << sorvane->output();
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 5.0), "pong") << sorvane->output();

    sorvane->signal(SIGTERM);
    const auto status = sorvane->waitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end it:\n" << sorvane->output();
    EXPECT_EQ(*status, 0) << sorvane->output();
}
