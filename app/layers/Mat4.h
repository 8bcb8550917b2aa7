#pragma once

#include <QPointF>
#include <QTransform>

// A 4×4 layer transform with the field names m11…m44 and the row-vector convention of the
// layer model it stands in for: a point maps as [x y z 1]·M, so `a * b` applies a first,
// then b (the concatenation order). Perspective sits in m34 (the identity with m34 = −1/d
// looks at the z = 0 plane from distance d).
//
// Layers are flat, so only the z = 0 plane is ever drawn: `toQTransform` drops the third row
// and column and keeps the projective column (m14, m24, m44), which QPainter understands.
//
// Every layer in app/ is in y-down space. Formulas written for a y-up space convert with
// `flippedY()` (conjugation with diag(1, −1, 1, 1)): rotations about x and z change sign,
// rotations about y, scales and m34 stay. A plain value; no thread rule.
struct Mat4 {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    [[nodiscard]] static Mat4 identity() { return {}; }
    [[nodiscard]] static Mat4 translation(double tx, double ty, double tz = 0);
    [[nodiscard]] static Mat4 scale(double sx, double sy, double sz = 1);
    // A rotation by `radians` about the axis (x, y, z), counter-clockwise when the axis
    // points at the viewer in a y-up space. A zero axis gives the identity.
    [[nodiscard]] static Mat4 rotation(double radians, double x, double y, double z);
    // The identity with m34 set: perspective for a flat layer.
    [[nodiscard]] static Mat4 perspective(double m34);

    // This transform applied first, then `after`.
    [[nodiscard]] Mat4 then(const Mat4& after) const { return *this * after; }
    [[nodiscard]] Mat4 flippedY() const;
    [[nodiscard]] bool isIdentity() const { return *this == Mat4{}; }
    // The z-rotation angle of a transform that is a rotation about z (atan2(m12, m11)).
    [[nodiscard]] double rotationZ() const;

    // The flat (z = 0) part as a projective QTransform.
    [[nodiscard]] QTransform toQTransform() const;
    // Maps a point of the z = 0 plane, dividing by w; w ≤ 0 (behind the eye) gives NaN.
    [[nodiscard]] QPointF map(QPointF p) const;
    // The homogeneous w of a z = 0 point (positive in front of the eye).
    [[nodiscard]] double w(QPointF p) const { return p.x() * m14 + p.y() * m24 + m44; }

    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    friend bool operator==(const Mat4&, const Mat4&) = default;
};

// Elementwise blend a·(1 − t) + b·t. Between keyframes that are close together (the rest
// loop records 30 per second) this is indistinguishable from a decomposed blend.
[[nodiscard]] Mat4 lerp(const Mat4& a, const Mat4& b, double t);
