#pragma once

#include "core/orb/OrbPhysics.h"
#include "core/support/OrbPoint.h"

// How one icon of the orb is shown for its body: where (points, in the orb view's y-down
// space), in which order among its siblings, how opaque, and its tilt with perspective as
// the flat projective transform of a 30.6-point layer about its centre. Also the drop
// shadow that follows the body's depth. Pure; any thread.
struct IconPose {
    // The projective part of a 3D transform for a flat layer (z = 0), row vectors:
    // x' = x*m11 + y*m21 + m31, y' = x*m12 + y*m22 + m32, w = x*m13 + y*m23 + m33.
    // In Qt it is QTransform(m11, m12, m13, m21, m22, m23, m31, m32, m33).
    struct Matrix {
        double m11 = 1, m12 = 0, m13 = 0;
        double m21 = 0, m22 = 1, m23 = 0;
        double m31 = 0, m32 = 0, m33 = 1;
        friend bool operator==(const Matrix&, const Matrix&) = default;
    };

    struct Shadow {
        double opacity = 0;
        double radius = 0;
        OrbPoint offset; // points, y down
        friend bool operator==(const Shadow&, const Shadow&) = default;
    };

    static constexpr double kSide = 30.6;        // 36 orb units
    static constexpr double kPerspective = -0.55 / kSide; // m34

    OrbPoint position;   // the layer's centre
    double zPosition = 0; // 0 ... 50; the hub sits at 25
    float opacity = 1;
    Matrix transform;

    friend bool operator==(const IconPose&, const IconPose&) = default;

    // The pose of a body of an orb centred at `centre` (points, y down): tilt about y, then
    // about x, then in the plane, then perspective, then a depth scale of 0.62 ... 1.16.
    [[nodiscard]] static IconPose of(const OrbPhysics::Body& body, OrbPoint centre);
    [[nodiscard]] static Shadow shadowFor(double z);
};
