/*
 * Checks how an agitation is matched to one of three fixed water levels, and how ring speed falls
 * with radius.
 */
#include "core/orb/WaterLevels.h"

#include <gtest/gtest.h>

#include <limits>

TEST(WaterLevelsTest, NearestLevelWins)
{
    struct Case {
        double agitation;
        double level;
    };
    // The borders lie midway between levels, at 0.305 and 0.725, so 0.72 goes down to 0.45 and
    // 0.73 up to 1.0.
    const Case cases[] = {
        { 0.3, 0.16 }, { 0.31, 0.45 }, { 0.9, 1.0 }, { 5, 1.0 }, { -1, 0.16 }, { 0.16, 0.16 }, { 0.45, 0.45 },
        { 0.72, 0.45 }, { 0.73, 1.0 },
        // Infinitely far from every level: a tie, which goes to the lowest.
        { std::numeric_limits<double>::infinity(), 0.16 },
        { -std::numeric_limits<double>::infinity(), 0.16 }, { std::numeric_limits<double>::quiet_NaN(), 0.16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agitation);
        EXPECT_EQ(WaterLevels::nearest(c.agitation), c.level);
    }
    EXPECT_EQ(WaterLevels::nearestIndex(0.9), 2);
}

TEST(WaterLevelsTest, InnerRingsTurnFaster)
{
    EXPECT_DOUBLE_EQ(WaterLevels::ringSpeed(0, 53.4), 1.15);
    EXPECT_DOUBLE_EQ(WaterLevels::ringSpeed(53.4, 53.4), 0.7);
    // Beyond the outer radius the speed stays at 0.7 instead of falling further.
    EXPECT_DOUBLE_EQ(WaterLevels::ringSpeed(80, 53.4), 0.7);
    EXPECT_GT(WaterLevels::ringSpeed(10, 53.4), WaterLevels::ringSpeed(40, 53.4));
}
