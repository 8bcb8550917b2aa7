#pragma once

#include <algorithm>
#include <cmath>

// The core's one plain rectangle: in the bottom-left global screen space, in points, (x, y)
// is its bottom-left corner and y grows upward. The app converts it to and from QRectF in
// one place (PlacementSpace). A plain value; any thread.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] double minX() const { return x; }
    [[nodiscard]] double minY() const { return y; }
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    [[nodiscard]] double midX() const { return x + width / 2; }
    [[nodiscard]] double midY() const { return y + height / 2; }
    [[nodiscard]] bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }

    // Finite, with a width and a height above zero: a rectangle something can be placed in.
    [[nodiscard]] bool isUsable() const
    {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width > 0
            && height > 0;
    }

    [[nodiscard]] ScreenRect grown(double by) const { return { x - by, y - by, width + 2 * by, height + 2 * by }; }

    // Whether `inner` lies entirely inside, edges included.
    [[nodiscard]] bool contains(const ScreenRect& inner) const
    {
        return inner.minX() >= minX() && inner.maxX() <= maxX() && inner.minY() >= minY() && inner.maxY() <= maxY();
    }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
