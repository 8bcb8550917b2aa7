#pragma once

#include "core/support/OrbPoint.h"
#include "core/support/ScreenRect.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// Where the card panels stand beside the orb, in the bottom-left screen space (points,
// y up): the row of unmoved cards to the right of the orb when it fits, else to its
// left, bubbles 82 points apart and 14 points clear of the orb panel, every origin kept
// on the screen (a card may stand out 10 points to either side, where its panel is
// transparent). Also the card's own hit shapes, in its panel's top-left space (y down).
// Pure arithmetic; the adapter only moves windows.
namespace CardLayout {

inline constexpr double kPanelWidth = 96;
inline constexpr double kPanelHeight = 112;
inline constexpr double kBubble = 50;       // the bubble's diameter at rest
inline constexpr double kPitch = 82;        // from one bubble to the next
inline constexpr double kOrbGap = 14;       // between the orb panel and the first bubble
inline constexpr double kOverhang = 10;     // how far a card may stand out sideways
inline constexpr double kClickTravel = 4;   // a press moved this far or less is a click

// The core's plain point and rectangle, under the names the card rules read.
using Point = OrbPoint;
using Rect = ScreenRect;

enum class Side { right, left };

// One card as the layout sees it.
struct Card {
    std::string id;
    std::optional<Point> moved; // where the user dropped it; it then takes no slot
    bool dragging = false;      // a drag under way: its panel is left where it is
};

// Where a card's panel goes; no origin for a card being dragged (leave it).
struct Placement {
    std::string id;
    std::optional<Point> origin;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Whether n bubbles fit in the right-hand row: the last one ends more than 8 points
// inside the screen's right edge.
[[nodiscard]] bool fitsRight(const Rect& screen, const Rect& orb, int n);

// Panel origin of slot `d` on `side` of the orb: the bubble's centre level with the
// orb's centre.
[[nodiscard]] Point slotOrigin(const Rect& orb, int d, Side side);

// `origin` kept on the screen: x within [minX - 10, maxX - 86], y within
// [minY, maxY - 112], the lower bound applied first. A NaN coordinate goes to the
// lower bound.
[[nodiscard]] Point clamped(Point origin, const Rect& screen);

// Every card's placement, in the given order. Moved cards keep their point (clamped)
// and the others close up in slots.
[[nodiscard]] std::vector<Placement> layout(const Rect& screen, const Rect& orb, std::span<const Card> cards);

// Hit shapes of a card panel of width `width`, p in its top-left space: the bubble's
// circle at its hover scale (radius 32.5 about (mid, 39)) and the close button
// (radius 13 about (mid + 29, 10)).
[[nodiscard]] bool onBubble(Point p, double width = kPanelWidth);
[[nodiscard]] bool onCloseButton(Point p, double width = kPanelWidth);

} // namespace CardLayout
