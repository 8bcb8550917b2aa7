#include "app/shell/SystemPlatform.h"

#include "app/panels/PlacementSpace.h"
#include "app/time/QtTimeSource.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeOrbPlatform.h"

#include <gtest/gtest.h>

TEST(SystemPlatformTest, RealOrbPlatformRunsWithOrWithoutABus)
{
    FakeOrb::application();

    QtTimeSource time;
    OrbSim sim(time, SystemPlatform::orbSim());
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
    FakeOrb::application();
    FakeOrb::Rig rig;
    const PlacementSpace space(QRect(0, 0, 1920, 1080));
    QPointF cursor {150, 1080 - 100}; // Qt's position of the orb's centre
    auto platform = rig.platform();
    platform.pointer = [&] { return space.fromQt(cursor); }; // as the real platform does
    platform.barFrame = [] { return QRectF(100, 50, 100, 100); }; // the orb, bottom-left space
    WidgetStore store;
    Bubble bubble;
    BubbleController ui(bubble, store, rig.time, std::move(platform));

    ui.setOpen(true, std::nullopt);
    rig.time.advance(10);
    EXPECT_TRUE(ui.isOpen());

    cursor = {150, 100}; // near the top of the screen: far from the orb
    rig.time.advance(4.5);
    EXPECT_FALSE(ui.isOpen());
}
