#pragma once

#include "core/orb/OrbGeometry.h"
#include "core/orb/OrbPosition.h"
#include "core/support/OrbPoint.h"
#include "core/support/ScreenRect.h"

#include <optional>

// Where the bar puts its windows, in the bottom-left global screen space (points): the
// orb panel at its default spot or at the saved position, the orb's relative centre while
// it is dragged, the message sheet on one of four diagonal spots beside the orb, and the
// point of the sheet that faces the selected app's icon. Pure arithmetic; any thread.
//
// Screens that are not usable (see ScreenRect::isUsable) place nothing: the functions
// that take one answer none.
namespace BarPlacement {

inline constexpr double kGap = 6;
inline constexpr double kEdgeMargin = OrbPosition::edgeMargin; // 28
// The orb's right edge stands this far left of the screen's centre, plus the gap.
inline constexpr double kLeftOfCentre = 217;
inline constexpr double kSheetSize = 336;
// How far the sheet may stand beyond the visible frame (to choose a spot) and beyond
// the screen's frame (when clamped).
inline constexpr double kSheetReach = 44;
// The sheet's centre lies this far from the orb's centre along a diagonal.
inline constexpr double kSheetDistance = 184.1;

enum class SheetDiagonal { UpRight, UpLeft, DownRight, DownLeft };

struct SheetPlacement {
    OrbPoint origin; // bottom-left corner of the 336 by 336 sheet panel
    SheetDiagonal diagonal = SheetDiagonal::UpRight;
    friend bool operator==(const SheetPlacement&, const SheetPlacement&) = default;
};

// The orb panel's origin with nothing saved: 6 points above the visible frame's bottom
// (at least 28 above the screen's), its right edge 6 points left of the point 217 left
// of the screen's centre, at least 28 from the left edge. Rounding is half away from zero.
[[nodiscard]] std::optional<OrbPoint> defaultOrigin(ScreenRect frame, ScreenRect visible);

// The orb panel's origin: the saved position kept inside the screen less the margin,
// else the default spot. A saved position with a field that is not a number within
// 0 ... 1 counts as none.
[[nodiscard]] std::optional<OrbPoint> orbOrigin(const std::optional<OrbPosition>& saved, ScreenRect frame,
                                                ScreenRect visible);

// The orb's centre as fractions of the screen for a wanted panel origin during a drag,
// each kept within 0 ... 1.
[[nodiscard]] std::optional<OrbPosition> relativeCentre(OrbPoint origin, ScreenRect frame);

// The first diagonal spot (up-right, up-left, down-right, down-left) whose sheet lies
// inside the visible frame grown by 44 points, else up-right; then kept at most 44
// points beyond the screen's frame.
[[nodiscard]] std::optional<SheetPlacement> sheetPlacement(ScreenRect orbFrame, ScreenRect frame,
                                                           ScreenRect visible);

// The point of the sheet facing an icon at `icon` (orb units, y down) of the orb centred
// at `orbCentre`, as fractions of the sheet with the origin at its top-left.
[[nodiscard]] OrbPoint sheetAnchor(OrbPoint orbCentre, OrbPoint icon, OrbPoint sheetOrigin);

} // namespace BarPlacement
