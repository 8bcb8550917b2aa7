#pragma once

// A point or vector in orb units: origin at the orb's centre, x to the right, y growing
// downward on screen, one unit being OrbGeometry::kPointsPerUnit points.
struct OrbPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const OrbPoint&, const OrbPoint&) = default;
};
