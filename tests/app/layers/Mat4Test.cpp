#include "app/layers/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(const Mat4& a, const Mat4& b, double tolerance = 1e-12)
{
    const double* x = &a.m11;
    const double* y = &b.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(x[i], y[i], tolerance) << "entry " << i;
}

void expectPoint(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

QPointF flip(QPointF p) { return {p.x(), -p.y()}; }

TEST(Mat4Test, RotationAboutZTurnsXTowardYAndConcatAppliesLeftFirst)
{
    const Mat4 quarter = Mat4::rotation(kPi / 2, 0, 0, 1);
    expectPoint(quarter.map({1, 0}), {0, 1});
    expectPoint(quarter.map({0, 1}), {-1, 0});
    // Move, then turn: (1, 0) turns to (0, 1); turn, then move: the origin just moves.
    expectPoint((Mat4::translation(1, 0) * quarter).map({0, 0}), {0, 1});
    expectPoint((quarter * Mat4::translation(1, 0)).map({0, 0}), {1, 0});
    expectPoint(Mat4::translation(1, 0).then(quarter).map({0, 0}), {0, 1});
    // The axis need not be a unit vector; a zero axis is no rotation.
    expectNear(Mat4::rotation(0.3, 0, 0, 5), Mat4::rotation(0.3, 0, 0, 1));
    expectNear(Mat4::rotation(0.3, 0, 0, 0), Mat4::identity());
}

TEST(Mat4Test, PerspectiveMatchesHandComputedProjection)
{
    // An icon tilted 30° about y, seen from 30.6 / 0.55 pt: [x 0 0 1]·Ry = (x cos, 0, −x sin, 1),
    // then w = 1 + x sin / d. For x = 15.3: w = 1.1375, x' = 15.3 · cos 30° / 1.1375.
    const double d = 30.6 / 0.55;
    const Mat4 m = Mat4::rotation(30 * kPi / 180, 0, 1, 0) * Mat4::perspective(-1 / d);
    EXPECT_NEAR(m.w({15.3, 0}), 1.1375, 1e-12);
    expectPoint(m.map({15.3, 0}), {11.648517519034648, 0});
    // The near side (x < 0) grows: w = 1 − 0.1375.
    expectPoint(m.map({-15.3, 0}), {-15.3 * std::cos(kPi / 6) / 0.8625, 0});
    // A vertical edge on the far side is shorter than the same edge on the near side.
    const double farHeight = m.map({15.3, 15.3}).y() - m.map({15.3, -15.3}).y();
    const double nearHeight = m.map({-15.3, 15.3}).y() - m.map({-15.3, -15.3}).y();
    EXPECT_NEAR(farHeight, 30.6 / 1.1375, 1e-9);
    EXPECT_NEAR(nearHeight, 30.6 / 0.8625, 1e-9);
}

TEST(Mat4Test, QTransformProjectsTheFlatLayerLikeTheMatrix)
{
    const Mat4 m = Mat4::rotation(0.4, 0, 1, 0) * Mat4::rotation(-0.3, 1, 0, 0) * Mat4::rotation(0.2, 0, 0, 1)
        * Mat4::perspective(-0.55 / 30.6) * Mat4::scale(0.8, 0.8) * Mat4::translation(40, 30);
    const QTransform q = m.toQTransform();
    EXPECT_EQ(q.type(), QTransform::TxProject);
    for (const QPointF p : {QPointF(0, 0), QPointF(15.3, -15.3), QPointF(-15.3, 15.3), QPointF(7, 3)})
        expectPoint(q.map(p), m.map(p), 1e-9);
}

TEST(Mat4Test, YDownConversionNegatesXAndZRotationsOnly)
{
    const double a = 0.7;
    expectNear(Mat4::rotation(a, 0, 0, 1).flippedY(), Mat4::rotation(-a, 0, 0, 1));
    expectNear(Mat4::rotation(a, 1, 0, 0).flippedY(), Mat4::rotation(-a, 1, 0, 0));
    expectNear(Mat4::rotation(a, 0, 1, 0).flippedY(), Mat4::rotation(a, 0, 1, 0));
    expectNear(Mat4::perspective(-0.018).flippedY(), Mat4::perspective(-0.018));
    expectNear(Mat4::scale(0.7, 0.9).flippedY(), Mat4::scale(0.7, 0.9));
    expectNear(Mat4::translation(3, 4).flippedY(), Mat4::translation(3, -4));

    // The icon pose written for y-up space, converted, equals the y-down form with the
    // x and z tilts negated, and maps points as flipping, mapping and flipping back does.
    const double tiltY = 0.3, tiltX = 0.2, tilt = 0.5, m34 = -0.55 / 30.6;
    const Mat4 up = Mat4::rotation(tiltY, 0, 1, 0) * Mat4::rotation(-tiltX, 1, 0, 0)
        * Mat4::rotation(-tilt, 0, 0, 1) * Mat4::perspective(m34) * Mat4::scale(0.9, 0.9);
    const Mat4 down = Mat4::rotation(tiltY, 0, 1, 0) * Mat4::rotation(tiltX, 1, 0, 0)
        * Mat4::rotation(tilt, 0, 0, 1) * Mat4::perspective(m34) * Mat4::scale(0.9, 0.9);
    expectNear(up.flippedY(), down);
    for (const QPointF p : {QPointF(10, 4), QPointF(-12, 9), QPointF(3, -14)})
        expectPoint(down.map(p), flip(up.map(flip(p))), 1e-9);
}

TEST(Mat4Test, PointsBehindTheEyeDoNotMap)
{
    const Mat4 m = Mat4::rotation(kPi / 2 - 0.01, 0, 1, 0) * Mat4::perspective(-1.0 / 10);
    EXPECT_LT(m.w({-20, 0}), 0);
    EXPECT_TRUE(std::isnan(m.map({-20, 0}).x()));
}

TEST(Mat4Test, BlendAndRotationAngle)
{
    const Mat4 a = Mat4::translation(0, 0);
    const Mat4 b = Mat4::translation(10, -4);
    expectPoint(lerp(a, b, 0.25).map({0, 0}), {2.5, -1});
    EXPECT_NEAR(Mat4::rotation(1.2, 0, 0, 1).rotationZ(), 1.2, 1e-12);
    EXPECT_NEAR(Mat4::rotation(-2.5, 0, 0, 1).rotationZ(), -2.5, 1e-12);
    EXPECT_TRUE(Mat4::identity().isIdentity());
}

} // namespace
