/*
 * Checks how an animation turns a time into a value: elapsed time is wrapped by repeats, shaped by
 * the timing curve and mapped onto the keyframes. valueAt gives an empty optional when there is
 * nothing to show, so the tests look at presence as well as at the value. Numbers, points,
 * matrices and images share one variant type, and images step where the others blend.
 */
#include "app/layers/Animation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An absent value is recorded as a failure without ending the test; the NAN returned then fails
// the caller's comparison too, instead of dereferencing an empty optional.
double number(const std::optional<AnimationValue>& v)
{
    EXPECT_TRUE(v.has_value());
    return v ? std::get<double>(*v) : NAN;
}

TEST(AnimationTest, EaseOutSolvesTheCurveExactly)
{
    // y(s) at the s where x(s) = 1.74 s² − 0.74 s³ equals t, solved to 1e-15 beforehand.
    struct Case {
        double t, expected;
    };
    const Case cases[] = {{0, 0},
                          {0.1, 0.16057215423753346},
                          {0.25, 0.37813813082510983},
                          {0.5, 0.6846431874274607},
                          {0.75, 0.906535349281175},
                          {0.9, 0.9829733903484372},
                          {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(eased(Timing::EaseOut, c.t), c.expected, 1e-12);
        EXPECT_DOUBLE_EQ(eased(Timing::Linear, c.t), c.t);
    }
    // Progress outside 0 to 1 is clamped to the exact end values.
    EXPECT_EQ(eased(Timing::EaseOut, -1), 0);
    EXPECT_EQ(eased(Timing::EaseOut, 2), 1);
}

TEST(AnimationTest, BasicShowsOnlyBetweenBeginAndEnd)
{
    // The span includes its begin and excludes its end: 10 shows 0.2, while 10.3 shows nothing and
    // counts as finished. At 10.15, halfway, the value is 0.2 + 0.5 × 0.8 = 0.6.
    const auto a = Animation::basic(LayerProperty::StrokeEnd, 0.2, 1.0, 10, 0.3);
    EXPECT_FALSE(a.valueAt(9.99).has_value());
    EXPECT_NEAR(number(a.valueAt(10)), 0.2, 1e-12);
    EXPECT_NEAR(number(a.valueAt(10.15)), 0.6, 1e-12);
    EXPECT_FALSE(a.isFinished(10.29));
    EXPECT_TRUE(a.isFinished(10.3));
    EXPECT_FALSE(a.valueAt(10.3).has_value());

    // 0.075 s is half of 0.15 s; the curve turns 0.5 into 0.6846, so fading from 1 to 0 leaves
    // 0.3154.
    const auto eased = Animation::basic(LayerProperty::Opacity, 1.0, 0.0, 0, 0.15, Timing::EaseOut);
    EXPECT_NEAR(number(eased.valueAt(0.075)), 1 - 0.6846431874274607, 1e-12);
}

TEST(AnimationTest, KeyframesSpaceEvenlyAndDiscreteStepsHoldEachValue)
{
    // Three values make two segments of 1 s each, so 1.5 s is halfway from 10 to 30.
    const auto linear = Animation::keyframes(LayerProperty::ZPosition, {0.0, 10.0, 30.0}, 0, 2);
    EXPECT_NEAR(number(linear.valueAt(0.5)), 5, 1e-12);
    EXPECT_NEAR(number(linear.valueAt(1.5)), 20, 1e-12);

    std::vector<AnimationValue> frames;
    for (int i = 0; i < 72; ++i)
        frames.emplace_back(static_cast<double>(i));
    // Discrete frames get equal slots, one per value rather than one per gap: 72 in 6 s hold 1/12
    // s each. So 0.0833 × 12 = 0.9996 is still frame 0, and 0.0834 × 12 = 1.0008 is frame 1.
    const auto flipBook
        = Animation::keyframes(LayerProperty::ZPosition, frames, 100, 6, KeyframeMode::Discrete).repeatingForever();
    struct Case {
        double t, frame;
    };
    // frames[floor(fmod(t, 6) × 12)]
    const Case cases[] = {{0, 0}, {0.0833, 0}, {0.0834, 1}, {0.5, 6}, {5.99, 71}, {6, 0}, {12.5, 6}, {600.04, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(number(flipBook.valueAt(100 + c.t)), c.frame);
    }
    EXPECT_FALSE(flipBook.isFinished(1e9));
}

TEST(AnimationTest, RepeatsCloseTheLoopWithoutASeam)
{
    // A loop whose last key equals its first repeats every 6 s without a jump.
    const auto loop = Animation::keyframes(LayerProperty::Position,
                                           {QPointF(0, 0), QPointF(10, 5), QPointF(4, 8), QPointF(0, 0)}, 2, 6)
                          .repeatingForever();
    // Seams fall at 2 + 6k, so 602 is the hundredth. Just before one, the point is within
    // nanounits of the last key; on it, the loop is back at the first.
    for (const double seam : {8.0, 14.0, 20.0, 602.0}) {
        SCOPED_TRACE(seam);
        const QPointF before = std::get<QPointF>(*loop.valueAt(seam - 1e-9));
        const QPointF at = std::get<QPointF>(*loop.valueAt(seam));
        EXPECT_NEAR(before.x(), at.x(), 1e-6);
        EXPECT_NEAR(before.y(), at.y(), 1e-6);
        EXPECT_EQ(at, QPointF(0, 0));
    }
    // Begin, one full loop, then one 2 s segment: exactly on the second key, (10, 5).
    const QPointF third = std::get<QPointF>(*loop.valueAt(2 + 6 + 2));
    EXPECT_NEAR(third.x(), 10, 1e-9);

    auto twice = Animation::basic(LayerProperty::Opacity, 0.0, 1.0, 0, 1);
    // The count multiplies the length: 1.25 is a quarter into the second pass, and the end moves
    // from 1 to 2.
    twice.repeatCount = 2;
    EXPECT_NEAR(number(twice.valueAt(1.25)), 0.25, 1e-12);
    EXPECT_TRUE(twice.isFinished(2));
}

TEST(AnimationTest, MatricesBlendAndImagesStep)
{
    const auto turn = Animation::basic(LayerProperty::Transform, Mat4::translation(0, 0), Mat4::translation(8, 0), 0, 1);
    EXPECT_NEAR(std::get<Mat4>(*turn.valueAt(0.5)).m41, 4, 1e-12);

    QImage a(1, 1, QImage::Format_ARGB32), b(2, 2, QImage::Format_ARGB32);
    // Linear is asked for, but keyframes switches images to Discrete. Each holds 0.5 s, so 0.6
    // shows the second, told apart by its width of 2.
    const auto contents = Animation::keyframes(LayerProperty::Contents, {a, b}, 0, 1, KeyframeMode::Linear);
    EXPECT_EQ(contents.mode, KeyframeMode::Discrete);
    EXPECT_EQ(std::get<QImage>(*contents.valueAt(0.6)).width(), 2);
}

TEST(AnimationTest, EmptyOrZeroLengthAnimationsShowNothing)
{
    Animation empty;
    empty.values.clear();
    EXPECT_FALSE(empty.valueAt(0).has_value());
    EXPECT_TRUE(empty.isFinished(0));
    // With begin and end at the same moment, the half-open span contains no time at all, not even
    // 0.
    const auto zero = Animation::basic(LayerProperty::Opacity, 0.0, 1.0, 0, 0);
    EXPECT_FALSE(zero.valueAt(0).has_value());
    const auto a = Animation::basic(LayerProperty::Opacity, 0.0, 1.0, 0, 1);
    EXPECT_FALSE(a.valueAt(NAN).has_value());
}

} // namespace
