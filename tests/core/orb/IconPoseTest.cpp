#include "core/orb/IconPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr OrbPoint kCentre { 56.1, 56.1 };

OrbPhysics::Body body(double x, double y, double z)
{
    OrbPhysics::Body b;
    b.x = x;
    b.y = y;
    b.z = z;
    return b;
}

// Where a point of the icon's square (centre at 0) lands relative to the icon's centre.
OrbPoint mapped(const IconPose::Matrix& m, double x, double y)
{
    const double w = x * m.m13 + y * m.m23 + m.m33;
    return { (x * m.m11 + y * m.m21 + m.m31) / w, (x * m.m12 + y * m.m22 + m.m32) / w };
}

} // namespace

TEST(IconPoseTest, PositionDepthAndOpacityFollowTheBody)
{
    const IconPose front = IconPose::of(body(10, -20, 1), kCentre);
    EXPECT_NEAR(front.position.x, 64.6, 1e-12);
    EXPECT_NEAR(front.position.y, 39.1, 1e-12); // y down: above the centre
    EXPECT_EQ(front.zPosition, 50);
    EXPECT_FLOAT_EQ(front.opacity, 1.0f);
    EXPECT_NEAR(front.transform.m11, 1.16, 1e-12);
    EXPECT_NEAR(front.transform.m22, 1.16, 1e-12);
    EXPECT_EQ(front.transform.m13, 0);
    EXPECT_EQ(front.transform.m23, 0);

    const IconPose back = IconPose::of(body(0, 0, 0), kCentre);
    EXPECT_EQ(back.zPosition, 0);
    EXPECT_FLOAT_EQ(back.opacity, 0.55f);
    EXPECT_NEAR(back.transform.m11, 0.62, 1e-12);
    // The hub sits at depth 25: a body at 0.5 draws level with it.
    EXPECT_EQ(IconPose::of(body(0, 0, 0.5), kCentre).zPosition, 25);
}

TEST(IconPoseTest, TiltsTurnClockwiseAndLeanWithPerspective)
{
    OrbPhysics::Body turned = body(0, 0, 0.5);
    turned.tilt = 90;
    const OrbPoint right = mapped(IconPose::of(turned, kCentre).transform, 10, 0);
    EXPECT_NEAR(right.x, 0, 1e-9);
    EXPECT_GT(right.y, 0); // the right edge turns downward: clockwise on screen

    OrbPhysics::Body leaning = body(0, 0, 0.5);
    leaning.tiltY = 30;
    const IconPose pose = IconPose::of(leaning, kCentre);
    EXPECT_NEAR(pose.transform.m13, -std::sin(30 * std::numbers::pi / 180) * IconPose::kPerspective, 1e-12);
    const OrbPoint r = mapped(pose.transform, 15.3, 0);
    const OrbPoint l = mapped(pose.transform, -15.3, 0);
    EXPECT_LT(std::abs(r.x), std::abs(l.x)); // one side recedes, the other comes near

    OrbPhysics::Body nodding = body(0, 0, 0.5);
    nodding.tiltX = 30;
    const IconPose nod = IconPose::of(nodding, kCentre);
    EXPECT_NEAR(nod.transform.m23, std::sin(30 * std::numbers::pi / 180) * IconPose::kPerspective, 1e-12);

    // At the largest tilts every corner stays in front of the eye.
    for (double ty : { -30.0, 30.0 })
        for (double tx : { -30.0, 30.0 }) {
            OrbPhysics::Body b = body(0, 0, 1);
            b.tiltX = tx;
            b.tiltY = ty;
            b.tilt = 14;
            const auto m = IconPose::of(b, kCentre).transform;
            for (double cx : { -15.3, 15.3 })
                for (double cy : { -15.3, 15.3 })
                    EXPECT_GT(cx * m.m13 + cy * m.m23 + m.m33, 0.5);
        }
}

TEST(IconPoseTest, ShadowGrowsWithDepth)
{
    const auto back = IconPose::shadowFor(0);
    const auto front = IconPose::shadowFor(1);
    EXPECT_NEAR(back.opacity, 0.14, 1e-12);
    EXPECT_NEAR(front.opacity, 0.30, 1e-12);
    EXPECT_EQ(back.radius, 2);
    EXPECT_EQ(front.radius, 7);
    EXPECT_EQ(back.offset, (OrbPoint { 1, 2 }));
    EXPECT_EQ(front.offset, (OrbPoint { 3, 6 }));
}
