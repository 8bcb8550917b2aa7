#include "core/orb/IconHit.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr OrbPoint kCentre { 56.1, 56.1 };

// A candidate at a point given in orb units.
IconHit::Candidate at(double x, double y, double z)
{
    return { { kCentre.x + 0.85 * x, kCentre.y + 0.85 * y }, z };
}

} // namespace

TEST(IconHitTest, FrontIconWinsThenTheNearerThenTheFirst)
{
    // Equal depth: the nearer.
    std::vector<IconHit::Candidate> level { at(10, 0, 20), at(4, 0, 20) };
    EXPECT_EQ(IconHit::pick(level, kCentre, { 0, 0 }, 19.8), 1u);
    // In front wins although farther.
    std::vector<IconHit::Candidate> depth { at(15, 0, 40), at(1, 0, 20) };
    EXPECT_EQ(IconHit::pick(depth, kCentre, { 0, 0 }, 19.8), 0u);
    // Same depth and distance: the first found.
    std::vector<IconHit::Candidate> twins { at(5, 0, 20), at(-5, 0, 20) };
    EXPECT_EQ(IconHit::pick(twins, kCentre, { 0, 0 }, 19.8), 0u);
}

TEST(IconHitTest, OnlyIconsWithinReachCount)
{
    std::vector<IconHit::Candidate> icons { at(0, -38, 30), at(38, 0, 50) };
    EXPECT_EQ(IconHit::pick(icons, kCentre, { 0, -30 }, 8), 0u);
    EXPECT_EQ(IconHit::pick(icons, kCentre, { 0, -30 }, 7.9), std::nullopt);
    EXPECT_EQ(IconHit::pick(icons, kCentre, { 0, 0 }, 19.8), std::nullopt);
    // y down: a point below the centre finds nothing above it.
    EXPECT_EQ(IconHit::pick(icons, kCentre, { 0, 38 }, 5), std::nullopt);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<IconHit::Candidate> broken { { { nan, 56.1 }, 50 }, at(0, 0, 10) };
    EXPECT_EQ(IconHit::pick(broken, kCentre, { 0, 0 }, 5), 1u);
    EXPECT_EQ(IconHit::pick({}, kCentre, { 0, 0 }, 5), std::nullopt);
}
