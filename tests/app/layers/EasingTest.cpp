/*
 * Checks the easing functions alone, without an animation around them. Ease-out is held to values
 * solved beforehand, and the general cubicBezier is then held to the named curves, so an error in
 * either shows as a disagreement.
 */
#include "app/layers/Easing.h"

#include <gtest/gtest.h>

namespace {

TEST(EasingTest, EaseOutSolvesTheCurveExactly)
{
    // y(s) at the s where x(s) = 1.74 s² − 0.74 s³ equals t, solved to 1e-15 beforehand.
    struct Case {
        double t, expected;
    };
    // The curve's control points (0, 0) and (0.58, 1) give that x(s), as 3 × 0.58 = 1.74, and y(s)
    // = 3s² − 2s³.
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
    EXPECT_EQ(eased(Timing::EaseOut, -1), 0);
    EXPECT_EQ(eased(Timing::EaseOut, 2), 1);
}

TEST(EasingTest, CubicBezierMeetsTheNamedCurves)
{
    for (const double t : {0.0, 0.1, 0.37, 0.5, 0.83, 1.0}) {
        SCOPED_TRACE(t);
        EXPECT_DOUBLE_EQ(cubicBezier(0, 0, 0.58, 1, t), eased(Timing::EaseOut, t));
        EXPECT_DOUBLE_EQ(cubicBezier(0.42, 0, 0.58, 1, t), eased(Timing::EaseInOut, t));
        // These control points make x(s) and y(s) the same polynomial, so the result is t itself,
        // up to the solver's error.
        EXPECT_NEAR(cubicBezier(0, 0, 1, 1, t), t, 1e-12);
    }
    // The ease-in-out curve is symmetric about its middle.
    EXPECT_NEAR(cubicBezier(0.42, 0, 0.58, 1, 0.5), 0.5, 1e-12);
    // Symmetry means the values at t and 1 − t add up to 1.
    EXPECT_NEAR(cubicBezier(0.42, 0, 0.58, 1, 0.2) + cubicBezier(0.42, 0, 0.58, 1, 0.8), 1, 1e-12);
}

} // namespace
