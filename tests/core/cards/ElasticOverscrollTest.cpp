/*
 * Checks the spring that lets content stretch past its end and return. push() only collects input
 * in pending; step() moves part of it into raw, integrates raw and velocity over the frame time,
 * and returns false once everything has snapped to rest. stretch() turns raw into the distance
 * drawn, which stays below 36 either way. A caller therefore pushes first and keeps stepping until
 * step() returns false.
 */
#include "core/cards/ElasticOverscroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ElasticOverscrollTest, StartsAtRest)
{
    const ElasticOverscroll spring;
    EXPECT_EQ(spring, ElasticOverscroll(9));
    EXPECT_EQ(spring.force, ElasticOverscroll::kDefaultForce);
    EXPECT_TRUE(spring.isResting());
    EXPECT_EQ(spring.stretch(), 0);
}

TEST(ElasticOverscrollTest, StretchSaturates)
{
    EXPECT_EQ(ElasticOverscroll::stretchForRaw(0), 0);
    // The values fit 36 * (1 - e^(-|raw| / 36)) with the sign of raw: at 36 that is 36 * 0.632 =
    // 22.756.
    EXPECT_NEAR(ElasticOverscroll::stretchForRaw(36), 22.756, 1e-3);
    EXPECT_NEAR(ElasticOverscroll::stretchForRaw(-36), -22.756, 1e-3);
    EXPECT_NEAR(ElasticOverscroll::stretchForRaw(0.001), 0.001, 1e-7);  // like raw near 0
    EXPECT_LT(ElasticOverscroll::stretchForRaw(300), 36);
    EXPECT_GT(ElasticOverscroll::stretchForRaw(-300), -36);
    EXPECT_LT(ElasticOverscroll::stretchForRaw(100), ElasticOverscroll::stretchForRaw(101));
}

TEST(ElasticOverscrollTest, PushAddsAShareOfTheDelta)
{
    ElasticOverscroll spring;
    spring.push(10);
    spring.push(-5);
    // 0.22 * (10 - 5) = 1.1. Pending input alone already counts as not resting, otherwise a fresh
    // push would never be stepped.
    EXPECT_NEAR(spring.pending, 1.1, 1e-12);
    EXPECT_FALSE(spring.isResting());
    spring.push(std::numeric_limits<double>::quiet_NaN());
    spring.push(std::numeric_limits<double>::infinity());
    EXPECT_NEAR(spring.pending, 1.1, 1e-12);
}

TEST(ElasticOverscrollTest, IntakeWithoutTime)
{
    ElasticOverscroll spring;
    spring.pending = 10;
    spring.velocity = 3;
    // Each step takes in 45% of what is pending, so 10 splits into 4.5 and 5.5. With no time to
    // integrate, the velocity keeps its value.
    EXPECT_TRUE(spring.step(0));
    EXPECT_DOUBLE_EQ(spring.raw, 4.5);
    EXPECT_DOUBLE_EQ(spring.pending, 5.5);
    EXPECT_EQ(spring.velocity, 3);
}

TEST(ElasticOverscrollTest, SmallRemaindersSnapToExactRest)
{
    ElasticOverscroll pendingOnly;
    pendingOnly.pending = 0.015;
    // 0.00675 moves into raw and 0.00825 stays pending, both small enough to be dropped. Without
    // the snap the values would only keep shrinking and the frames would go on.
    EXPECT_FALSE(pendingOnly.step(0));
    EXPECT_EQ(pendingOnly.raw, 0);
    EXPECT_EQ(pendingOnly.velocity, 0);
    EXPECT_EQ(pendingOnly.pending, 0);

    ElasticOverscroll nearlyStill;
    nearlyStill.raw = 0.04;
    nearlyStill.velocity = 0.4;
    EXPECT_FALSE(nearlyStill.step(0));
    EXPECT_EQ(nearlyStill.raw, 0);
    EXPECT_EQ(nearlyStill.velocity, 0);

    ElasticOverscroll fast;
    fast.raw = 0.04;
    fast.velocity = 0.6;  // still fast enough to count as moving
    EXPECT_TRUE(fast.step(0));
    EXPECT_EQ(fast.raw, 0.04);
}

// One integration by hand, the order the spring promises: velocity first, then the
// new velocity moves the position.
ElasticOverscroll integrated(ElasticOverscroll s, int subSteps, double last)
{
    const double k = std::max(s.force, 0.5);
    const double w2 = 20 * k * k;
    // Critical damping would be 2 * sqrt(w2); the factor 2.2 lies above it, so the spring returns
    // without swinging.
    const double c = 2.2 * std::sqrt(w2);
    for (int i = 0; i <= subSteps; ++i) {
        // The extra last round takes the remainder: a frame of 1/60 s is four steps of 0.004 s and
        // about 0.00067 s more.
        const double h = i < subSteps ? 0.004 : last;
        if (h == 0)
            continue;
        s.velocity = (-w2 * s.raw - c * s.velocity) * h + s.velocity;
        s.raw = h * s.velocity + s.raw;
    }
    return s;
}

TEST(ElasticOverscrollTest, IntegratesInSubStepsAndCapsLongFrames)
{
    ElasticOverscroll start;
    start.raw = 20;

    struct Case {
        double dt;
        int subSteps;
        double last;
    };
    const Case kCases[] = {
        {0.032, 8, 0},
        {1.0 / 60, 4, 1.0 / 60 - 0.016},
        {1.0, 8, 0},      // a long frame integrates only 0.032 s
        {0.002, 0, 0.002},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt);
        auto spring = start;
        // Nothing is pending, so the step is pure integration and can be compared with the hand
        // calculation.
        EXPECT_TRUE(spring.step(c.dt));
        const auto expected = integrated(start, c.subSteps, c.last);
        EXPECT_NEAR(spring.raw, expected.raw, 1e-9);
        EXPECT_NEAR(spring.velocity, expected.velocity, 1e-9);
        EXPECT_LT(spring.raw, 20);
    }
}

TEST(ElasticOverscrollTest, NegativeTimeStillTakesInput)
{
    ElasticOverscroll spring;
    spring.pending = 10;
    spring.step(-1);
    EXPECT_DOUBLE_EQ(spring.raw, 4.5);
    EXPECT_EQ(spring.velocity, 0);
    // The second intake takes 45% of the remaining 5.5, or 2.475. The velocity staying 0 shows
    // that neither a negative nor a NaN time is integrated.
    spring.step(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(spring.raw, 4.5 + 0.45 * 5.5);
    EXPECT_EQ(spring.velocity, 0);
}

TEST(ElasticOverscrollTest, WeakForceActsAsHalf)
{
    ElasticOverscroll weak(0.1);
    ElasticOverscroll half(0.5);
    // Both forces are raised to at least 0.5 before use, so the two springs run the same
    // arithmetic and must match exactly.
    weak.raw = half.raw = 10;
    weak.step(0.02);
    half.step(0.02);
    EXPECT_EQ(weak.raw, half.raw);
    EXPECT_EQ(weak.velocity, half.velocity);
}

TEST(ElasticOverscrollTest, APushSpringsBackToExactRest)
{
    ElasticOverscroll spring;
    // -40 * 0.22 leaves -8.8 pending, which the following steps feed in bit by bit.
    spring.push(-40);
    double mostNegative = 0;
    int frames = 0;
    while (spring.step(1.0 / 60)) {
        mostNegative = std::min(mostNegative, spring.raw);
        EXPECT_LT(std::fabs(spring.stretch()), 36);
        // 600 frames are ten seconds; the limit turns a spring that never settles into a failure
        // instead of an endless loop.
        ASSERT_LT(++frames, 600) << "the spring never came to rest";
    }
    EXPECT_LT(mostNegative, -1);  // the push was drawn
    EXPECT_TRUE(spring.isResting());
    EXPECT_EQ(spring, ElasticOverscroll());
    // Over-damped: it never swings past 0 to the other side by a visible amount.
    ElasticOverscroll swing;
    swing.raw = 30;
    for (int i = 0; i < 120; ++i) {
        swing.step(1.0 / 60);
        EXPECT_GT(swing.raw, -0.05);
    }
}

} // namespace
