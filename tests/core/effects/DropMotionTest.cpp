/*
 * Pins the motion of a drop that grows, follows a pointer on a spring, flies along an arc and
 * shrinks away. Growth, shrinking and flight are computed from the elapsed seconds, so they can be
 * sampled at any moment. The spring is different: each step takes the previous state and returns
 * the next, so its result depends on the whole run of steps and on their length. That is why the
 * frame step is capped before it is used, and why the stretch and angle that come out of the
 * spring are the kind of values the transform takes.
 */
#include "core/effects/DropMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(DropMotionTest, GrowsFromAFifthToFullSizeWithOneSmallOvershootIn035Seconds)
{
    EXPECT_DOUBLE_EQ(DropMotion::growScale(0.2, 0), 0.2);
    double peak = 0;
    double peakAt = 0;
    // Samples every millisecond before the end at 0.35 to find the highest scale and when it
    // occurs.
    for (int i = 1; i < 350; ++i) {
        const double t = i / 1000.0;
        const double s = DropMotion::growScale(0.2, t);
        if (s > peak) {
            peak = s;
            peakAt = t;
        }
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.1); // slight
    EXPECT_GT(peakAt, 0.05);
    EXPECT_LT(peakAt, 0.25);
    // The end value is compared exactly: from 0.35 on the scale is 1 itself, not the tail of a
    // curve that comes close to it.
    EXPECT_EQ(DropMotion::growScale(0.2, 0.35), 1.0);
    EXPECT_EQ(DropMotion::growScale(0.2, 5), 1.0);
}

TEST(DropMotionTest, ShrinksToAHundredthIn025Seconds)
{
    EXPECT_DOUBLE_EQ(DropMotion::shrinkScale(1, 0), 1);
    // Halfway through the time the squared progress is 0.25, so the scale is 1 - 0.99 × 0.25 =
    // 0.7525.
    EXPECT_DOUBLE_EQ(DropMotion::shrinkScale(1, 0.125), 1 + (0.01 - 1) * 0.25); // accelerating
    EXPECT_NEAR(DropMotion::shrinkScale(1, 0.25), 0.01, 1e-12);
    EXPECT_NEAR(DropMotion::shrinkScale(1, 3), 0.01, 1e-12);
    EXPECT_EQ(DropMotion::kHideAfterDry, 0.3);
}

TEST(DropMotionTest, AStalledFrameAdvancesTheSpringByAThirtiethOnly)
{
    // Half a second is cut to 1/30, because one long step would throw the spring far past its
    // target.
    EXPECT_DOUBLE_EQ(DropMotion::frameStep(10, 10.5), 1.0 / 30);
    // Written as a subtraction because 10.01 - 10 in doubles is not exactly 0.01.
    EXPECT_DOUBLE_EQ(DropMotion::frameStep(10, 10.01), 10.01 - 10);
    EXPECT_EQ(DropMotion::frameStep(10, 9), 0);   // a clock that went back
    EXPECT_EQ(DropMotion::frameStep(10, NAN), 0); // or is not a number
}

TEST(DropMotionTest, TheSpringTrailsThePointerStretchesUpTo055AndKeepsItsDirectionAtRest)
{
    DropMotion::Follow s;
    s = DropMotion::follow(s, {100, 0}, 1.0 / 60);
    // Semi-implicit: the velocity first, then the position with the new velocity.
    EXPECT_DOUBLE_EQ(s.velocity.x, 520 * 100 / 60.0);
    // From rest, the velocity is 520 × 100 / 60, about 866.7, and the position about 14.4. Moving
    // before updating the velocity would leave the position at 0.
    EXPECT_DOUBLE_EQ(s.position.x, s.velocity.x / 60);
    // 866.7 / 1600 is about 0.54, just under the cap of 0.55.
    EXPECT_DOUBLE_EQ(s.stretch, std::min(s.velocity.x / 1600, 0.55));
    EXPECT_EQ(s.angle, 0);

    // A fast pointer: the stretch stops at 0.55, the direction follows the motion.
    DropMotion::Follow fast;
    double maxStretch = 0;
    for (int i = 0; i < 10; ++i) {
        fast = DropMotion::follow(fast, {0, 5000}, 1.0 / 60);
        maxStretch = std::max(maxStretch, fast.stretch);
    }
    EXPECT_EQ(maxStretch, 0.55);
    EXPECT_NEAR(fast.angle, std::numbers::pi / 2, 1e-9);

    // It overshoots a little, settles, and a slow drop keeps the last direction.
    DropMotion::Follow settle;
    double farthest = 0;
    for (int i = 0; i < 600; ++i) {
        // 600 steps of 1/60 are ten seconds, long enough for the spring to come to rest.
        settle = DropMotion::follow(settle, {0, 100}, 1.0 / 60);
        farthest = std::max(farthest, settle.position.y);
    }
    EXPECT_GT(farthest, 100);
    EXPECT_LT(farthest, 115);
    EXPECT_NEAR(settle.position.y, 100, 1e-6);
    EXPECT_NEAR(settle.stretch, 0, 1e-6);
    // The motion was along y, so a direction reset at rest would show up here as 0.
    EXPECT_NE(settle.angle, 0); // kept from the motion
}

TEST(DropMotionTest, TheFlightArcs90PointsAboveAndArrivesAtAFractionOfItsSize)
{
    const OrbPoint a {100, 200}, b {500, 200};
    const auto start = DropMotion::flight(a, b, 0);
    EXPECT_EQ(start.position, a);
    EXPECT_EQ(start.scale, 1);
    EXPECT_FALSE(start.done);
    const auto middle = DropMotion::flight(a, b, 0.225);
    EXPECT_NEAR(middle.position.x, 300, 1e-9);
    // The control point is (300, 290). A quadratic curve passes halfway between it and the chord,
    // so 200 + 45 = 245.
    EXPECT_NEAR(middle.position.y, 245, 1e-9); // halfway up a curve whose control is 90 above
    EXPECT_NEAR(middle.angle, 0, 1e-9);
    // The curve leaves a towards its control point, 200 across and 90 up.
    EXPECT_NEAR(start.angle, std::atan2(90, 200), 1e-9);
    const auto end = DropMotion::flight(a, b, 0.45);
    EXPECT_TRUE(end.done);
    EXPECT_EQ(end.position, b);
    // This 0.45 is the final scale. It merely equals the flight's duration in seconds.
    EXPECT_NEAR(end.scale, 0.45, 1e-12);
    EXPECT_TRUE(DropMotion::flight(a, b, 0.7).done);
    EXPECT_FALSE(DropMotion::flight(a, b, 0.449).done);
}

TEST(DropMotionTest, TheTransformLengthensAlongTheDirectionAndNarrowsAcross)
{
    const auto m = DropMotion::transform(std::numbers::pi / 2, 0.55, 2);
    // Along y (the direction): 2 × 1.55; across (x): 2 × 0.7525.
    EXPECT_NEAR(m.m22, 3.1, 1e-12);
    EXPECT_NEAR(m.m11, 1.505, 1e-12);
    EXPECT_NEAR(m.m12, 0, 1e-12);
    // Without stretch the direction drops out, and the matrix is a plain scaling by 0.5.
    const auto round = DropMotion::transform(1.234, 0, 0.5);
    EXPECT_NEAR(round.m11, 0.5, 1e-12);
    EXPECT_NEAR(round.m22, 0.5, 1e-12);
    EXPECT_NEAR(round.m21, 0, 1e-12);
}

} // namespace
