#include "app/shell/SystemPlatform.h"

#include "app/panels/PlacementSpace.h"
#include "app/platform/XInputClickMonitor.h"
#include "app/time/QtTimeSource.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/OrbRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(SystemPlatformTest, RealOrbPlatformRunsWithOrWithoutABus)
{
    FakeOrb::application();

    QtTimeSource time;
    FrameClock frames(time);
    OrbSim sim(time, frames, SystemPlatform::orbSim());
    sim.watchTheScreen(); // whatever buses this machine has; none means never paused
    EXPECT_FALSE(sim.isPaused());
    EXPECT_GE(sim.restInterval(), 1.0 / 60);
    EXPECT_LE(sim.restInterval(), 1.0);
    sim.setIcons({ "org.example.one" });
    EXPECT_TRUE(sim.isRunning());
    EXPECT_EQ(sim.physics().bodies().size(), 1u);
}

// The leaving watch compares the pointer with the bar's frame in the bottom-left space:
// a pointer resting on the orb keeps the sheet open.
TEST(SystemPlatformTest, TheSheetStaysOpenWhileThePointerRestsOnTheOrb)
{
    const PlacementSpace space(QRect(0, 0, 1920, 1080));
    QPointF cursor {150, 1080 - 100}; // Qt's position of the orb's centre
    OrbRig rig;
    auto platform = rig.platform();
    platform.pointer = [&] { return space.fromQt(cursor); }; // as the real platform does
    platform.barFrame = [] { return QRectF(100, 50, 100, 100); }; // the orb, bottom-left space
    BubbleController& ui = rig.start(std::move(platform));

    ui.setOpen(true, std::nullopt);
    rig.time.advance(10);
    EXPECT_TRUE(ui.isOpen());

    cursor = {150, 100}; // near the top of the screen: far from the orb
    rig.time.advance(4.5);
    EXPECT_FALSE(ui.isOpen());
}

// Off X11 the click monitor must stand aside without failing: the app runs headless on the
// offscreen platform.
TEST(SystemPlatformTest, OffX11TheClickMonitorOnlyKeepsItsState)
{
    FakeOrb::application();
    auto monitor = SystemPlatform::clickMonitor();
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

// The resolver the orb keeps for its drops reads this machine's /proc and finds nothing
// where there is no X server, without failing.
TEST(SystemPlatformTest, TheAppResolverReadsThisMachineAndFindsNothingOffX11)
{
    FakeOrb::application();
    const AppResolver::Platform platform = SystemPlatform::appResolver();
    ASSERT_TRUE(platform.windows && platform.displayName && platform.idForWindowClass && platform.cgroup
                && platform.dock && platform.accessibilityEnabled);
    EXPECT_TRUE(platform.windows().empty());
    EXPECT_FALSE(platform.cgroup(::getpid()).empty());
    EXPECT_EQ(platform.cgroup(0), "");
    EXPECT_EQ(AppResolver::resolve({10, 10}, ::getpid(), platform), AppResolver::Result::nothing());
}
