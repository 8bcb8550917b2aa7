#pragma once

#include "app/effects/GradientTable.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <vector>

// A radial gradient as QRadialGradient paints it from its centre (the focal point, radius 0
// there, padded beyond the end), for a picture redrawn every frame with only the radius
// changing: every pixel's distance from the centre is worked out once, and a frame only
// looks colours up. Pixels agree with QPainter's but for a level on a rare pixel whose place
// lies on the border between two of the table's entries.
//
// Value-like and owned by one thread at a time. Nothing fails: pixels of `area` outside the
// size are left alone.
class RadialTexture final {
public:
    RadialTexture() = default;
    RadialTexture(QSize size, QPointF centre, const QGradientStops& stops);

    [[nodiscard]] QSize size() const { return m_size; }
    // Writes the gradient ending at `radius` (pixels, at least 1) over `area` of `out`
    // (premultiplied), as QPainter draws it onto clear pixels.
    void fill(QImage& out, double radius, const QRect& area) const;

private:
    QSize m_size;
    std::vector<float> m_distance; // per pixel: from its centre to the gradient's
    GradientTable::Colours m_colours {};
};
