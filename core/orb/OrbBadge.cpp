/*
 * Turns a count into badge text and a measured text width into the badge's place.
 */
#include "core/orb/OrbBadge.h"

#include <algorithm>
#include <cmath>

std::string OrbBadge::text(int count)
{
    if (count < 1)
        return {};
    if (count >= 100)
        return "99+";
    return std::to_string(count);
}

double OrbBadge::width(double textWidth)
{
    const double measured = std::isfinite(textWidth) && textWidth > 0 ? textWidth : 0;
    return std::max(std::ceil(measured) + kPadding, kMinWidth);
}

OrbBadge::Frame OrbBadge::frame(double width)
{
    // A width of 16 gives x 21.6 and y -6, partly above the icon.
    return { kRightEdge - width, kCentreY - kHeight / 2, width, kHeight };
}

OrbBadge::Frame OrbBadge::textFrame(double width)
{
    return { 0, 1.5, width, 13 };
}
