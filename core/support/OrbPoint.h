#pragma once

#include <cmath>

// The core's one plain point or vector. On the orb it is in orb units: origin at the orb's
// centre, x to the right, y growing downward on screen, one unit being
// OrbGeometry::kPointsPerUnit points. Elsewhere it is in points of the screen space the
// user names (the bottom-left space for placement rules, a panel's top-left space for hit
// shapes; the effects' motions say which where they use it). The app converts it to and
// from QPointF in one place (PlacementSpace). A plain value; any thread.
struct OrbPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const OrbPoint&, const OrbPoint&) = default;

    [[nodiscard]] double length() const { return std::hypot(x, y); }
};

// Vector arithmetic, component by component.
[[nodiscard]] inline OrbPoint operator+(OrbPoint a, OrbPoint b)
{
    return {a.x + b.x, a.y + b.y};
}

[[nodiscard]] inline OrbPoint operator-(OrbPoint a, OrbPoint b)
{
    return {a.x - b.x, a.y - b.y};
}

[[nodiscard]] inline OrbPoint operator*(OrbPoint a, double k)
{
    return {a.x * k, a.y * k};
}

[[nodiscard]] inline OrbPoint operator*(double k, OrbPoint a)
{
    return {a.x * k, a.y * k};
}
