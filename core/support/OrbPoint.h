#pragma once

// The core's one plain point or vector. On the orb it is in orb units: origin at the orb's
// centre, x to the right, y growing downward on screen, one unit being
// OrbGeometry::kPointsPerUnit points. Elsewhere it is in points of the screen space the
// user names (the bottom-left space for placement rules, a panel's top-left space for hit
// shapes). The app converts it to and from QPointF in one place (PlacementSpace). A plain
// value; any thread.
struct OrbPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const OrbPoint&, const OrbPoint&) = default;
};
