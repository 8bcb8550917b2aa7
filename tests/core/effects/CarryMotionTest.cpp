/*
 * Pins the scales and opacities of an item that is picked up, carried and then either removed or
 * returned. Elapsed seconds first go through a clamped progress, and the curves take that progress
 * from 0 to 1. Both endings start from the scale handed to them, so they continue from the size
 * the pop reached. A separate helper limits how many animations are kept at once.
 */
#include "core/effects/CarryMotion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CarryMotionTest, PopsFrom09To115In012Seconds)
{
    EXPECT_DOUBLE_EQ(CarryMotion::popScale(CarryMotion::progress(0, 0.12)), 0.9);
    // Half the time gives half the way: 0.9 + 0.25 × 0.5 = 1.025, so the pop is linear.
    EXPECT_DOUBLE_EQ(CarryMotion::popScale(CarryMotion::progress(0.06, 0.12)), 1.025);
    EXPECT_DOUBLE_EQ(CarryMotion::popScale(CarryMotion::progress(0.12, 0.12)), 1.15);
    EXPECT_DOUBLE_EQ(CarryMotion::popScale(CarryMotion::progress(9, 0.12)), 1.15);
    EXPECT_EQ(CarryMotion::progress(-1, 0.12), 0);
    // A duration of zero counts as finished, so nothing is divided by zero.
    EXPECT_EQ(CarryMotion::progress(0, 0), 1);
}

TEST(CarryMotionTest, DimsOutsideTheBoundary)
{
    EXPECT_EQ(CarryMotion::dimOpacity(true), 0.6);
    EXPECT_EQ(CarryMotion::dimOpacity(false), 1.0);
}

TEST(CarryMotionTest, RemovedShrinksTo001AndFadesIn022SecondsReturnedGoesBackTo09)
{
    EXPECT_DOUBLE_EQ(CarryMotion::removedScale(1.15, 0), 1.16);
    // The shrink follows 1 - p², which is 0.75 at the half, giving 0.8725. The added 0.01 keeps
    // the scale above zero at the end.
    EXPECT_DOUBLE_EQ(CarryMotion::removedScale(1.15, 0.5), 1.15 * 0.75 + 0.01);
    EXPECT_DOUBLE_EQ(CarryMotion::removedScale(1.15, 1), 0.01);
    // Fading out starts at 0.6, the dimmed opacity outside the boundary, so there is no jump. The
    // return starts at 1, the opacity inside it.
    EXPECT_DOUBLE_EQ(CarryMotion::removedOpacity(0), 0.6);
    EXPECT_DOUBLE_EQ(CarryMotion::removedOpacity(1), 0);
    EXPECT_EQ(CarryMotion::kRemoveSeconds, 0.22);

    EXPECT_DOUBLE_EQ(CarryMotion::returnedScale(1.15, 0), 1.15);
    EXPECT_DOUBLE_EQ(CarryMotion::returnedScale(1.15, 1), 0.9);
    EXPECT_DOUBLE_EQ(CarryMotion::returnedOpacity(0), 1);
    EXPECT_DOUBLE_EQ(CarryMotion::returnedOpacity(1), 0);
    EXPECT_EQ(CarryMotion::kReturnSeconds, 0.12);
}

TEST(CarryMotionTest, KeepsTheEightMostRecentAnimations)
{
    std::vector<int> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back(i);
        // Trimming after each push drops from the front, so the oldest go first and the order of
        // the rest is kept.
        CarryMotion::keepRecent(items);
        EXPECT_LE(items.size(), 8u);
    }
    EXPECT_EQ(items, (std::vector<int> {12, 13, 14, 15, 16, 17, 18, 19}));
}

} // namespace
