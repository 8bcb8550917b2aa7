/*
 * Computes window origins from screen rectangles whose y grows upwards. The orb's origin comes
 * from a saved relative centre or the default spot; relativeCentre() makes such a centre from a
 * dragged origin. The sheet is placed from the orb's frame, and sheetAnchor() then needs the
 * resulting sheet origin to express an icon's place within it.
 */
#include "core/orb/BarPlacement.h"

#include <array>
#include <cmath>
#include <numbers>

namespace BarPlacement {

namespace {

// The sheet's centre lies kSheetDistance from the orb's along a diagonal.
constexpr double kDiagonal = kSheetDistance / std::numbers::sqrt2; // 130.1783584164434

double unit(double value)
{
    if (!(value > 0)) // also NaN
        return 0;
    return value > 1 ? 1 : value;
}

bool isFraction(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

std::optional<OrbPoint> defaultOrigin(ScreenRect frame, ScreenRect visible)
{
    if (!frame.isUsable())
        return std::nullopt;
    // A visible frame that is not usable (no work area known) leaves the screen's floor.
    const double visibleBottom = visible.isUsable() ? visible.minY() + kGap : frame.minY();
    // On a screen from x 0 to 1440, 720 - 217 = 503, so the orb's right edge lands at 497 unless
    // the left margin pushes it further right.
    const double x = std::max(frame.minX() + kEdgeMargin, std::round(frame.midX() - kLeftOfCentre) - OrbGeometry::kSize - kGap);
    // With the screen's bottom at 0, a work area starting at 80 gives 86; one starting at 0 gives
    // 6, which the margin raises to 28.
    const double y = std::round(std::max(visibleBottom, frame.minY() + kEdgeMargin));
    return OrbPoint { x, y };
}

std::optional<OrbPoint> orbOrigin(const std::optional<OrbPosition>& saved, ScreenRect frame, ScreenRect visible)
{
    if (!frame.isUsable())
        return std::nullopt;
    // One bad field discards the whole saved position; it is not pulled into range.
    if (saved && isFraction(saved->x) && isFraction(saved->y))
        return saved->origin(OrbGeometry::kSize, frame, kEdgeMargin);
    return defaultOrigin(frame, visible);
}

std::optional<OrbPosition> relativeCentre(OrbPoint origin, ScreenRect frame)
{
    // Tested before unit(), which would turn NaN into 0 and so send the orb to an edge.
    if (!frame.isUsable() || !std::isfinite(origin.x) || !std::isfinite(origin.y))
        return std::nullopt;
    return OrbPosition {
        unit((origin.x + OrbGeometry::kCentre - frame.minX()) / frame.width),
        unit((origin.y + OrbGeometry::kCentre - frame.minY()) / frame.height),
    };
}

std::optional<SheetPlacement> sheetPlacement(ScreenRect orbFrame, ScreenRect frame, ScreenRect visible)
{
    if (!frame.isUsable())
        return std::nullopt;
    const double cx = orbFrame.midX();
    const double cy = orbFrame.midY();
    // Growing the area lets a spot qualify although its sheet stands out by up to kSheetReach.
    const ScreenRect area = (visible.isUsable() ? visible : frame).grown(kSheetReach);
    struct Spot {
        double dx;
        double dy;
        SheetDiagonal diagonal;
    };
    static constexpr std::array<Spot, 4> kSpots { {
        { +kDiagonal, +kDiagonal, SheetDiagonal::UpRight },
        { -kDiagonal, +kDiagonal, SheetDiagonal::UpLeft },
        { +kDiagonal, -kDiagonal, SheetDiagonal::DownRight },
        { -kDiagonal, -kDiagonal, SheetDiagonal::DownLeft },
    } };
    constexpr double half = kSheetSize / 2;
    Spot chosen = kSpots[0];
    for (const Spot& spot : kSpots) {
        const ScreenRect sheet { cx + spot.dx - half, cy + spot.dy - half, kSheetSize, kSheetSize };
        // Takes the first fit. On a 1440 by 900 area from 0, an orb centred at (1400, 60) puts the
        // up-right sheet's right edge at about 1698, past 1484; up-left spans about 1102 to 1438
        // and is chosen.
        if (area.contains(sheet)) {
            chosen = spot;
            break;
        }
    }
    double ox = cx + chosen.dx - half;
    double oy = cy + chosen.dy - half;
    // Lower bound first, then the upper one, as the panel may stand out 44 points.
    constexpr double inside = kSheetSize - kSheetReach; // 292
    // For x from 0 to 1440 the origin stays within -44 to 1148, so the right edge reaches 1484 at
    // most. On a screen narrower than 248 the bounds cross and the upper one wins. The diagonal
    // still names the chosen spot after such a shift.
    ox = std::min(std::max(ox, frame.minX() - kSheetReach), frame.maxX() - inside);
    oy = std::min(std::max(oy, frame.minY() - kSheetReach), frame.maxY() - inside);
    return SheetPlacement { { ox, oy }, chosen.diagonal };
}

OrbPoint sheetAnchor(OrbPoint orbCentre, OrbPoint icon, OrbPoint sheetOrigin)
{
    const double gx = orbCentre.x + OrbGeometry::kPointsPerUnit * icon.x;
    // Icon y grows downwards and screen y upwards, hence the minus; the 1 - below flips back to a
    // top-left origin. For an icon at the orb's centre and an unshifted up-right sheet the result
    // is about (0.113, 0.887).
    const double gy = orbCentre.y - OrbGeometry::kPointsPerUnit * icon.y;
    return { (gx - sheetOrigin.x) / kSheetSize, 1 - (gy - sheetOrigin.y) / kSheetSize };
}

} // namespace BarPlacement
