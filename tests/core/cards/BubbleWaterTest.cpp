/*
 * Pins the numbers behind a bubble's water: which tint a disk or battery percentage selects, how
 * high the surface stands for a fill level, and which colours a tint is drawn in. The tint links
 * the steps, since the percentage functions return one and topOf, bottomOf and foamOf turn it into
 * colours. No object or earlier call is needed, so the checks don't depend on their order.
 */
#include "core/cards/BubbleWater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace {

TEST(BubbleWaterTest, DiskThresholds)
{
    struct Case {
        std::int64_t percent;
        WaterTint tint;
    };
    // Each change of tint is tested on both sides: 89 is still amber and 90 deep amber, 94 deep
    // amber and 95 red. Percentages below 0 or above 100 take the tint of the nearest end.
    const Case kCases[] = {
        {-5, WaterTint::amber}, {0, WaterTint::amber},      {89, WaterTint::amber},
        {90, WaterTint::deepAmber}, {94, WaterTint::deepAmber}, {95, WaterTint::red},
        {100, WaterTint::red},  {1000, WaterTint::red},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(BubbleWater::disk(c.percent), c.tint);
    }
}

TEST(BubbleWaterTest, BatteryThreshold)
{
    EXPECT_EQ(BubbleWater::battery(-1), WaterTint::red);
    EXPECT_EQ(BubbleWater::battery(0), WaterTint::red);
    EXPECT_EQ(BubbleWater::battery(20), WaterTint::red);
    EXPECT_EQ(BubbleWater::battery(21), WaterTint::green);
    EXPECT_EQ(BubbleWater::battery(100), WaterTint::green);
}

TEST(BubbleWaterTest, SurfaceHeight)
{
    // The height counts from the top, so an empty bubble gives 100 and a level of 0.25 gives 100 -
    // 25 = 75. Levels outside 0 to 1 are held to that range, and NaN counts as empty.
    EXPECT_EQ(BubbleWater::surfaceY(0), 100);
    EXPECT_EQ(BubbleWater::surfaceY(0.25), 75);
    EXPECT_EQ(BubbleWater::surfaceY(1), 0);
    EXPECT_EQ(BubbleWater::surfaceY(1.2), 0);
    EXPECT_EQ(BubbleWater::surfaceY(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(BubbleWater::surfaceY(-0.1), 100);
    EXPECT_EQ(BubbleWater::surfaceY(std::numeric_limits<double>::quiet_NaN()), 100);
}

TEST(WaterTintTest, ReferenceColours)
{
    EXPECT_EQ(topOf(WaterTint::amber), (RGBA{255, 196, 100, 0.70}));
    EXPECT_EQ(bottomOf(WaterTint::deepAmber), (RGBA{232, 108, 10, 0.86}));
    EXPECT_EQ(foamOf(WaterTint::red), (RGBA{255, 150, 150, 0.90}));
    EXPECT_EQ(topOf(WaterTint::blue), (RGBA{124, 204, 255, 0.70}));
    EXPECT_EQ(bottomOf(WaterTint::green), (RGBA{30, 176, 110, 0.82}));
    EXPECT_EQ(foamOf(WaterTint::teal), (RGBA{158, 238, 228, 0.92}));
    EXPECT_EQ(bottomOf(WaterTint::teal), (RGBA{16, 160, 144, 0.84}));
    EXPECT_EQ(topOf(WaterTint::none), RGBA{});
    EXPECT_EQ(bottomOf(WaterTint::none), RGBA{});
    EXPECT_EQ(foamOf(WaterTint::none), RGBA{});

    // Every tint with water has its own colours, the foam lighter and more opaque
    // than the water under it.
    std::set<std::tuple<double, double, double, double>> tops;
    for (auto tint : {WaterTint::amber, WaterTint::deepAmber, WaterTint::red, WaterTint::blue, WaterTint::green,
                      WaterTint::teal}) {
        const RGBA t = topOf(tint);
        const RGBA b = bottomOf(tint);
        const RGBA f = foamOf(tint);
        tops.insert({t.r, t.g, t.b, t.a});
        // The sum of the channels stands for lightness and may tie; the opacity checks are strict.
        EXPECT_GE(f.r + f.g + f.b, t.r + t.g + t.b);
        EXPECT_GT(f.a, t.a);
        EXPECT_GT(b.a, t.a);
        for (const RGBA& c : {t, b, f}) {
            EXPECT_GE(std::min({c.r, c.g, c.b}), 0);
            EXPECT_LE(std::max({c.r, c.g, c.b}), 255);
            EXPECT_LE(c.a, 1);
        }
    }
    // The set drops equal colours, so six entries prove that no two of these tints share a top
    // colour.
    EXPECT_EQ(tops.size(), 6u);
}

} // namespace
