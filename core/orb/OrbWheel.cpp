/*
 * Scales scroll deltas and positions over the orb to orb units with the constants of OrbGeometry.
 */
#include "core/orb/OrbWheel.h"

#include "core/orb/OrbGeometry.h"

namespace {

constexpr double kPointsPerLine = 8;

} // namespace

OrbPoint OrbWheel::delta(OrbPoint deltas, bool precise, bool inverted)
{
    double dx = deltas.x;
    double dy = deltas.y;
    if (!precise) {
        dx *= kPointsPerLine;
        dy *= kPointsPerLine;
    }
    // Three wheel lines that are not inverted become -24 points before the division.
    if (!inverted) {
        dx = -dx;
        dy = -dy;
    }
    return {dx / OrbGeometry::kPointsPerUnit, dy / OrbGeometry::kPointsPerUnit};
}

OrbPoint OrbWheel::at(OrbPoint bottomLeftLocal)
{
    // The swapped subtraction in y turns the axis from up to down.
    return {(bottomLeftLocal.x - OrbGeometry::kCentre) / OrbGeometry::kPointsPerUnit,
            (OrbGeometry::kCentre - bottomLeftLocal.y) / OrbGeometry::kPointsPerUnit};
}
