/*
 * Stands the card panels in one row beside the orb and tests points against a card's two circles.
 * layout() counts the unmoved cards, uses that count to pick one side for the whole row, then
 * hands out slots outward from the orb and clamps each origin. Nothing is remembered between
 * calls, so the row closes up by itself once a card leaves it.
 */
#include "core/cards/CardLayout.h"

#include <algorithm>
#include <cmath>

namespace CardLayout {

namespace {

constexpr double kRightInset = 8;     // the last bubble ends more than this inside the edge
constexpr double kBubbleInset = 23;   // panel's left edge to the bubble's left edge
constexpr double kBubbleDrop = 73;    // panel origin below the orb's centre
constexpr double kBubbleRadius = 32.5;
constexpr double kBubbleCentreY = 39;
constexpr double kCloseRadius = 13;
constexpr double kCloseDx = 29;
constexpr double kCloseY = 10;

double bounded(double value, double lo, double hi)
{
    // Written as a negation so that NaN, which fails the comparison, becomes lo. If hi is below
    // lo, hi wins: on a screen 100 points high from y = 0 the origin becomes -12, keeping the
    // panel's top edge on the screen.
    if (!(value >= lo))
        value = lo;
    return std::min(value, hi);
}

bool within(Point p, Point centre, double radius)
{
    return std::hypot(p.x - centre.x, p.y - centre.y) <= radius;
}

} // namespace

bool fitsRight(const Rect& screen, const Rect& orb, int n)
{
    // The last bubble's right edge is 14 + 82 (n - 1) + 50 past the orb, hence the -32; three
    // cards need more than 236 points of room.
    return screen.maxX() - kRightInset > orb.maxX() + kOrbGap + kPitch * n - 32;
}

Point slotOrigin(const Rect& orb, int d, Side side)
{
    const double x = side == Side::right ? orb.maxX() + kOrbGap + kPitch * d
                                         : orb.x - kOrbGap - kBubble - kPitch * d;
    // x is the bubble's left edge so far. The drop of 73 is the panel's height of 112 less the
    // bubble centre's 39 from the top.
    return {x - kBubbleInset, orb.midY() - kBubbleDrop};
}

Point clamped(Point origin, const Rect& screen)
{
    return {bounded(origin.x, screen.x - kOverhang, screen.maxX() - (kPanelWidth - kOverhang)),
            bounded(origin.y, screen.y, screen.maxY() - kPanelHeight)};
}

std::vector<Placement> layout(const Rect& screen, const Rect& orb, std::span<const Card> cards)
{
    const auto n = static_cast<int>(std::count_if(cards.begin(), cards.end(), [](const Card& c) { return !c.moved; }));
    const Side side = fitsRight(screen, orb, n) ? Side::right : Side::left;
    std::vector<Placement> result;
    result.reserve(cards.size());
    int d = 0;
    for (const Card& card : cards) {
        if (card.dragging) {
            // A drag has set its point already; the pointer owns the panel until it ends.
            result.push_back({card.id, std::nullopt});
            continue;
        }
        // Only an unmoved card advances d, so moved and dragged ones leave no hole in the row.
        const Point target = card.moved ? *card.moved : slotOrigin(orb, d++, side);
        result.push_back({card.id, clamped(target, screen)});
    }
    return result;
}

bool onBubble(Point p, double width)
{
    return within(p, {width / 2, kBubbleCentreY}, kBubbleRadius);
}

bool onCloseButton(Point p, double width)
{
    return within(p, {width / 2 + kCloseDx, kCloseY}, kCloseRadius);
}

} // namespace CardLayout
