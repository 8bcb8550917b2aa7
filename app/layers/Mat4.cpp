/*
 * Builds and combines 4×4 transforms for points written as rows, then reduces them to the plane z
 * = 0 for drawing and point mapping. The factories start from the identity and set only the
 * entries they need, and the product chains them from left to right.
 */
#include "app/layers/Mat4.h"

#include <cmath>
#include <limits>

namespace {


// Pointers to members let the product and the blend loop over named fields by row and column.
constexpr double Mat4::*kFields[4][4] = {
    {&Mat4::m11, &Mat4::m12, &Mat4::m13, &Mat4::m14},
    {&Mat4::m21, &Mat4::m22, &Mat4::m23, &Mat4::m24},
    {&Mat4::m31, &Mat4::m32, &Mat4::m33, &Mat4::m34},
    {&Mat4::m41, &Mat4::m42, &Mat4::m43, &Mat4::m44},
};

} // namespace

Mat4 Mat4::translation(double tx, double ty, double tz)
{
    Mat4 m;
    m.m41 = tx;
    m.m42 = ty;
    m.m43 = tz;
    return m;
}

Mat4 Mat4::scale(double sx, double sy, double sz)
{
    Mat4 m;
    m.m11 = sx;
    m.m22 = sy;
    m.m33 = sz;
    return m;
}

Mat4 Mat4::rotation(double radians, double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // The negated test also catches a NaN length, so a bad axis never reaches the divisions below.
    if (!(length > 0) || !std::isfinite(length))
        return {};
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double t = 1 - c;
    // The transpose of the column-vector rotation, because points are rows here.
    Mat4 m;
    // A quarter turn about z gives m12 = 1 and m21 = −1, which takes (1, 0) to (0, 1).
    m.m11 = t * x * x + c;
    m.m12 = t * x * y + s * z;
    m.m13 = t * x * z - s * y;
    m.m21 = t * x * y - s * z;
    m.m22 = t * y * y + c;
    m.m23 = t * y * z + s * x;
    m.m31 = t * x * z + s * y;
    m.m32 = t * y * z - s * x;
    m.m33 = t * z * z + c;
    return m;
}

Mat4 Mat4::perspective(double m34)
{
    Mat4 m;
    m.m34 = m34;
    return m;
}

Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            // Row of a times column of b: a translation by 10 times a scale by 2 gives m41 = 20,
            // so the shift is scaled too.
            for (int k = 0; k < 4; ++k)
                sum += a.*kFields[i][k] * b.*kFields[k][j];
            r.*kFields[i][j] = sum;
        }
    return r;
}

Mat4 Mat4::flippedY() const
{
    Mat4 r = *this;
    // S·M·S with S = diag(1, −1, 1, 1): every entry with exactly one index 2 changes sign.
    r.m12 = -m12;
    r.m21 = -m21;
    r.m23 = -m23;
    r.m24 = -m24;
    r.m32 = -m32;
    r.m42 = -m42;
    return r;
}

double Mat4::rotationZ() const
{
    // A positive uniform scale cancels out, since atan2 depends only on the ratio and signs.
    return std::atan2(m12, m11);
}

QTransform Mat4::toQTransform() const
{
    return QTransform(m11, m12, m14, m21, m22, m24, m41, m42, m44);
}

QPointF Mat4::map(QPointF p) const
{
    const double wp = w(p);
    // Checked before dividing, because a point behind the eye would otherwise come out mirrored.
    if (!(wp > 0))
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {(p.x() * m11 + p.y() * m21 + m41) / wp, (p.x() * m12 + p.y() * m22 + m42) / wp};
}

// Far-apart rotations shrink midway: m11 values of 1 and −1 meet at 0.
Mat4 lerp(const Mat4& a, const Mat4& b, double t)
{
    Mat4 r;
    for (const auto& row : kFields)
        for (const auto field : row)
            r.*field = a.*field * (1 - t) + b.*field * t;
    return r;
}
