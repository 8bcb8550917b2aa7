#pragma once

#include "app/effects/SwirlTexture.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <array>

class QPainter;
class QRegion;

// The frames of one absorb over one rectangle: the water spreading from the touch point,
// swirling and drawing back, with its splash ring, clipped to the rectangle's rounded
// corners (the numbers are AbsorbMotion's). Everything soft (the body, both swirls, the
// blurred edges and highlights) is drawn into one picture a power of two smaller, whose long
// side is at most about 480 pixels, and enlarged once; only the thin bright edge and the
// ring are drawn at full size. What does not change during the effect is made once: the
// swirl's angles around the touch point, the corners' coverage, the images.
//
// A frame is meant for a clear surface (an overlay's own window): over the part of the
// rectangle that the water reaches (its cut corners included) it replaces what lies under
// it, elsewhere it leaves the surface alone. Through a painter on a raster image with no
// scale (a window's backing store, an image) the picture is written straight into the
// pixels, within the painter's clip; through any other painter it is drawn as an image. Main thread (one thread per instance). Nothing fails: an empty size
// draws nothing.
class AbsorbPicture final {
public:
    static constexpr int kSoftSide = 480;

    AbsorbPicture(QSize size, QPointF touch);

    [[nodiscard]] QSize size() const { return m_size; }
    // How many times smaller the soft picture is (1, 2, 4 or 8).
    [[nodiscard]] int reduction() const { return m_factor; }

    // Draws the frame at t with the rectangle's top-left corner at the painter's origin.
    void paint(QPainter& painter, double t);

private:
    struct Frame;
    // Draws the soft layers; returns the part of the soft picture they may cover.
    [[nodiscard]] QRect drawSoft(const Frame& frame);
    void drawSharp(QPainter& painter, const Frame& frame) const;
    void cutCorners(QImage& target, QPoint origin, const QRegion& clip) const;

    QSize m_size;
    QPointF m_touch;
    int m_factor = 1;
    QImage m_soft;    // the soft layers, m_factor times smaller
    QImage m_scratch; // a layer to blur, as large as m_soft
    QImage m_swirlOut;
    QImage m_swirlIn;
    SwirlTexture m_swirl;
    std::array<QImage, 4> m_corners; // the rounded corners' coverage, top-left clockwise
    std::array<QPoint, 4> m_cornerAt;
    QImage m_frame; // a whole frame, for painters that cannot be written through
};
