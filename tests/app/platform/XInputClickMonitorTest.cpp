#include "app/platform/XInputClickMonitor.h"

#include "tests/testkit/QtTestApp.h"

#include <gtest/gtest.h>

// A display that is not there must not break the sheet: the monitor stays started and silent.

TEST(XInputClickMonitorTest, ADisplayThatIsNotThereLeavesAStartedMonitorSilent)
{
    qtTestApp();
    const std::string nowhere = ":4093";
    EXPECT_FALSE(XInputClickMonitor::isAvailable(nowhere));
    XInputClickMonitor monitor({nowhere, {}});
    int presses = 0;
    for (int i = 0; i < 2; ++i) {
        monitor.start([&] { ++presses; });
        EXPECT_TRUE(monitor.isRunning());
        EXPECT_FALSE(monitor.isListening());
        QCoreApplication::processEvents();
        monitor.stop();
        EXPECT_FALSE(monitor.isRunning());
    }
    EXPECT_EQ(presses, 0);
}
