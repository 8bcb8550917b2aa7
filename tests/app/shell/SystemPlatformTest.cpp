#include "app/shell/SystemPlatform.h"

#include "app/time/QtTimeSource.h"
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
