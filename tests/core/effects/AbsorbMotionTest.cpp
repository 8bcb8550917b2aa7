/*
 * Pins the numbers of a water blob that grows from a point until it covers a rectangle and then
 * draws back. A frame is worked out from the progress, the point and the size alone, so single
 * moments can be sampled in any order. The clock does keep state: it turns timestamps into
 * progress and reports the launch once, so its ticks are fed in rising order. The outline and the
 * trimming meet at the end, where the highlight is cut out of the blob's own polyline.
 */
#include "core/effects/AbsorbMotion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AbsorbMotionTest, TheBlobStartsAt5CoversTheRectangleAt056AndDrawsBackTo4)
{
    const OrbPoint p {100, 50};
    const double w = 400, h = 300;
    // The corner farthest from (100, 50) is (400, 300), 300 away in x and 250 in y, so the reach
    // is about 390.5.
    const double diagonalToFarCorner = std::hypot(300, 250);
    const auto start = AbsorbMotion::frame(0, p, w, h);
    EXPECT_DOUBLE_EQ(start.radius, 5);
    EXPECT_DOUBLE_EQ(start.reach, diagonalToFarCorner);
    EXPECT_TRUE(start.ring);
    EXPECT_EQ(start.ringDiameter, 0);
    EXPECT_DOUBLE_EQ(start.ringOpacity, 0.5);
    EXPECT_DOUBLE_EQ(start.ringWidth, 2.5);

    const auto covered = AbsorbMotion::frame(0.56, p, w, h);
    EXPECT_GE(covered.radius, diagonalToFarCorner); // every corner under water
    // The radius is the reach plus a 2 % margin, about 398.3, times the swell. The swell is read
    // back from the frame, so this pins the formula and not the swell's size.
    EXPECT_NEAR(covered.radius, 1.02 * diagonalToFarCorner * covered.swell, 1e-9);
    EXPECT_GT(covered.swell, 1);
    EXPECT_FALSE(covered.ring);

    const auto end = AbsorbMotion::frame(1, p, w, h);
    EXPECT_DOUBLE_EQ(end.radius, 4);
    EXPECT_DOUBLE_EQ(end.strength, 0);
    EXPECT_DOUBLE_EQ(end.swirlDegrees, 150);
    EXPECT_DOUBLE_EQ(end.blobTime, 3);
    // The ring is gone by 0.3125, well before the blob covers the rectangle.
    EXPECT_EQ(AbsorbMotion::frame(0.3125, p, w, h).ring, false);
}

TEST(AbsorbMotionTest, TheReachIsTheDiagonalFromACornerAndHalfOfItFromTheMiddle)
{
    EXPECT_DOUBLE_EQ(AbsorbMotion::frame(0, {0, 0}, 640, 400).reach, std::hypot(640, 400));
    EXPECT_DOUBLE_EQ(AbsorbMotion::frame(0, {320, 200}, 640, 400).reach, std::hypot(640, 400) / 2);
    // A side of at most one point counts as one for the gradient's centre.
    const auto thin = AbsorbMotion::frame(0, {0.5, 30}, 0, 60);
    // The centre is a fraction of the size: y is 30 / 60 = 0.5, and x is 0.5 / 1 because the width
    // of 0 counts as 1, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(thin.gradientCentre.x, 0.5);
    EXPECT_DOUBLE_EQ(thin.gradientCentre.y, 0.5);
}

TEST(AbsorbMotionTest, TheClockLaunchesOnceAt082AndEndsAt1)
{
    AbsorbMotion::Clock clock(10);
    EXPECT_FALSE(clock.tick(10.5).launch);
    EXPECT_FALSE(clock.tick(10.819).launch);
    // The clock was started at 10, so this tick is the 0.82 moment itself, while 10.819 fell just
    // short of it.
    const auto at = clock.tick(10.82);
    EXPECT_TRUE(at.launch);
    EXPECT_FALSE(at.finished);
    EXPECT_FALSE(clock.tick(10.9).launch); // not on a replay of the moment
    const auto end = clock.tick(11.2);
    EXPECT_FALSE(end.launch);
    EXPECT_TRUE(end.finished);
    // 1.2 seconds have passed, but the progress is held at 1.
    EXPECT_EQ(end.t, 1);

    // A first frame only after one second launches and finishes together.
    AbsorbMotion::Clock late(0);
    // One tick jumps over both 0.82 and 1. The launch must still be reported, or a long stall
    // would swallow it.
    const auto only = late.tick(1.5);
    EXPECT_TRUE(only.launch);
    EXPECT_TRUE(only.finished);
}

TEST(AbsorbMotionTest, TheBlobIsA120SegmentWobblingCircleAndNothingAtHalfAPoint)
{
    EXPECT_TRUE(AbsorbMotion::waterBlob({0, 0}, 0.5, 0).empty());
    EXPECT_TRUE(AbsorbMotion::waterBlob({0, 0}, NAN, 0).empty());
    const auto blob = AbsorbMotion::waterBlob({10, 20}, 100, 0.7);
    // 120 segments take 121 points, since the first point is repeated at the end to close the
    // outline.
    ASSERT_EQ(blob.size(), 121u);
    EXPECT_NEAR(blob.front().x, blob.back().x, 1e-9);
    EXPECT_NEAR(blob.front().y, blob.back().y, 1e-9);
    // Point 0 lies at angle zero, so the three sines depend on the time alone and the wobble moves
    // x but not y.
    const double r0 = 100 * (1 + 0.03 * std::sin(1.7 * 0.7) + 0.02 * std::sin(-2.3 * 0.7) + 0.011 * std::sin(3.1 * 0.7));
    EXPECT_NEAR(blob[0].x, 10 + r0, 1e-9);
    EXPECT_NEAR(blob[0].y, 20, 1e-9);
    // The wobble amplitudes add up to 0.03 + 0.02 + 0.011 = 0.061, which bounds the radius on both
    // sides.
    for (const OrbPoint p : blob) {
        const double r = (p - OrbPoint {10, 20}).length();
        EXPECT_GT(r, 100 * (1 - 0.061));
        EXPECT_LT(r, 100 * (1 + 0.061));
    }
}

TEST(AbsorbMotionTest, TrimmingCutsThePolylineByLength)
{
    const std::vector<OrbPoint> line {{0, 0}, {10, 0}, {10, 10}};
    // The line is 20 long, so the cuts fall at lengths 5 and 15. The corner at length 10 lies
    // between them and has to be kept.
    const auto middle = AbsorbMotion::trim(line, 0.25, 0.75);
    ASSERT_EQ(middle.size(), 3u);
    EXPECT_EQ(middle.front(), (OrbPoint {5, 0}));
    EXPECT_EQ(middle[1], (OrbPoint {10, 0}));
    EXPECT_EQ(middle.back(), (OrbPoint {10, 5}));
    EXPECT_TRUE(AbsorbMotion::trim(line, 0.5, 0.5).empty());
    EXPECT_TRUE(AbsorbMotion::trim({}, 0, 1).empty());
    const auto blob = AbsorbMotion::waterBlob({0, 0}, 50, 0);
    const auto highlight = AbsorbMotion::trim(blob, 0.6, 0.71);
    // 0.11 of 120 segments is about 13 points plus the two cut ends. The wobble makes the segments
    // uneven, so a range is checked.
    EXPECT_GT(highlight.size(), 10u);
    EXPECT_LT(highlight.size(), 16u);
}

} // namespace
