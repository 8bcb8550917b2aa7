#pragma once

#include "app/effects/GradientTable.h"

#include <QGradient>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

// A conical gradient as QConicalGradient paints it, for a picture redrawn every frame with
// the gradient turned a little: the angle of every pixel around the centre is worked out
// once, and a frame only looks colours up in the gradient's table, instead of one arc
// tangent per pixel per frame.
//
// Value-like and owned by one thread at a time. Nothing fails: pixels of `area` outside
// the size are left alone.
class SwirlTexture final {
public:
    SwirlTexture() = default;
    SwirlTexture(QSize size, QPointF centre, const QGradientStops& stops);

    [[nodiscard]] QSize size() const { return m_size; }
    // Fills `area` of `out` (premultiplied, at least `size()`) with the gradient at
    // QConicalGradient's angle `degrees`.
    void fill(QImage& out, double degrees, const QRect& area) const;
    // Lays the gradient over `area` of `out` at `opacity` (0 to 1), as QPainter's source-over
    // fill at that opacity does, to the pixel.
    void blend(QImage& out, double degrees, double opacity, const QRect& area) const;

private:
    [[nodiscard]] QRect within(const QImage& out, const QRect& area) const;

    QSize m_size;
    std::vector<std::uint16_t> m_turn; // per pixel: where it lies round the centre, in 1/65536 turns
    GradientTable::Colours m_colours {};
};
