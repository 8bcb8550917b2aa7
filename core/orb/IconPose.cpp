#include "core/orb/IconPose.h"

#include "core/orb/OrbGeometry.h"

#include <array>
#include <cmath>

namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

constexpr double kRadiansPerDegree = 0.017453292519943295;

Mat4 identity()
{
    Mat4 m {};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    return m;
}

// Row-vector product: applying a, then b.
Mat4 concat(const Mat4& a, const Mat4& b)
{
    Mat4 r {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Mat4 rotationX(double radians)
{
    Mat4 m = identity();
    const double c = std::cos(radians), s = std::sin(radians);
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
    return m;
}

Mat4 rotationY(double radians)
{
    Mat4 m = identity();
    const double c = std::cos(radians), s = std::sin(radians);
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
    return m;
}

Mat4 rotationZ(double radians)
{
    Mat4 m = identity();
    const double c = std::cos(radians), s = std::sin(radians);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
    return m;
}

} // namespace

IconPose IconPose::of(const OrbPhysics::Body& body, OrbPoint centre)
{
    IconPose pose;
    pose.position = { centre.x + OrbGeometry::kPointsPerUnit * body.x, centre.y + OrbGeometry::kPointsPerUnit * body.y };
    pose.zPosition = 50 * body.z;
    pose.opacity = static_cast<float>(0.55 + 0.45 * body.z);

    // The bottom-up composition, seen in the y-down space: flipping y changes the sign
    // of the rotations about x and z and leaves the one about y and the perspective.
    Mat4 perspective = identity();
    perspective[2][3] = kPerspective;
    Mat4 scale = identity();
    const double s = 0.62 + 0.54 * body.z;
    scale[0][0] = s;
    scale[1][1] = s;
    Mat4 m = concat(rotationY(body.tiltY * kRadiansPerDegree), rotationX(body.tiltX * kRadiansPerDegree));
    m = concat(m, rotationZ(body.tilt * kRadiansPerDegree));
    m = concat(m, perspective);
    m = concat(m, scale);
    pose.transform = { m[0][0], m[0][1], m[0][3], m[1][0], m[1][1], m[1][3], m[3][0], m[3][1], m[3][3] };
    return pose;
}

IconPose::Shadow IconPose::shadowFor(double z)
{
    // Deeper icons (nearer the viewer) throw a wider, darker shadow further down-right.
    return { 0.14 + 0.16 * z, 2 + 5 * z, { 1 + 2 * z, 2 + 4 * z } };
}
