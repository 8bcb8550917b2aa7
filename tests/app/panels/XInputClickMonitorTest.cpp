#include "app/panels/XInputClickMonitor.h"

#include "tests/testkit/QtTestApp.h"

#include <gtest/gtest.h>

// Off X11 the monitor must stand aside without failing: the app runs headless on the
// offscreen platform, and a display that is not there must not break the sheet.

TEST(XInputClickMonitorTest, OffX11TheFactoryGivesAMonitorThatOnlyKeepsItsState)
{
    qtTestApp();
    auto monitor = XInputClickMonitor::create();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(dynamic_cast<XInputClickMonitor*>(monitor.get()), nullptr);
    int presses = 0;
    monitor->start([&] { ++presses; });
    monitor->start([&] { ++presses; });
    EXPECT_TRUE(monitor->isRunning());
    QCoreApplication::processEvents();
    monitor->stop();
    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    EXPECT_EQ(presses, 0);
}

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
