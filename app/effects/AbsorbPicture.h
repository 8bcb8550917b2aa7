#pragma once

#include "app/effects/RadialTexture.h"
#include "app/effects/RoundedCorners.h"
#include "app/effects/SwirlTexture.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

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
// A frame is meant for a clear surface (an overlay's own window): over its `area` (the
// water, the ring and their cut corners) it replaces what lies under it, elsewhere it
// leaves the surface alone. Through a painter on a raster image with no
// scale (a window's backing store, an image) the picture is written straight into the
// pixels, within the painter's clip; through any other painter it is drawn as an image.
//
// A picture may be made for a visible part of the rectangle only (a window reaching off the
// screens): the water moves as over the whole rectangle, but only that part is drawn and
// only it takes memory, with its top-left corner at the painter's origin.
// Main thread (one thread per instance). Nothing fails: an empty size or part draws nothing.
class AbsorbPicture final {
public:
    static constexpr int kSoftSide = 480;

    // `visible`: the part to draw, in the rectangle's own pixels (top-left origin); the whole
    // when absent.
    AbsorbPicture(QSize size, QPointF touch, std::optional<QRect> visible = std::nullopt);

    // The size of what is drawn (the part), and where it lies in the rectangle: a visible part
    // grows up and left to the soft picture's pixel grid.
    [[nodiscard]] QSize size() const { return m_size; }
    [[nodiscard]] QPoint origin() const { return m_origin; }
    // How many times smaller the soft picture is (1, 2, 4 or 8).
    [[nodiscard]] int reduction() const { return m_factor; }

    // What the frame at t covers, in the part's pixels (top-left origin): the frame draws
    // nothing outside it and replaces every pixel inside it (within the painter's clip), so a
    // surface that showed another frame needs clearing only where that one reached beyond it.
    [[nodiscard]] QRect area(double t) const;

    // Draws the frame at t with the rectangle's top-left corner at the painter's origin.
    void paint(QPainter& painter, double t);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    struct Frame;
    // The frame at t, worked out once: the window asks what a frame covers and then draws it.
    [[nodiscard]] const Frame& frameAt(double t) const;
    [[nodiscard]] Frame computeFrame(double t) const;
    void drawSoft(const Frame& frame);
    // The lines of the thin bright edge and of the splash ring, at full size.
    struct Sharp {
        std::vector<QLineF> edge;
        std::vector<QLineF> ring;
        double ringOpacity = 0;
        double ringWidth = 0;
    };
    [[nodiscard]] Sharp sharpOf(const Frame& frame) const;
    // Enlarges the soft picture into `target` over `clip` (its pixels; the part's top-left
    // corner at `offset`) and draws the sharp lines over it through `painter` (on `target`,
    // the part's top-left corner at its origin), then cuts the corners.
    void finish(QImage& target, QPoint offset, QPainter& painter, const QRegion& clip, const Frame& frame);

    QSize m_full;           // the whole rectangle
    QPointF m_motionTouch;  // the touch point in the whole rectangle
    QPoint m_origin;        // the drawn part's top-left corner in the whole rectangle
    QSize m_size;           // the drawn part's size
    QPointF m_touch;        // the touch point in the drawn part
    int m_factor = 1;
    QImage m_soft;    // the soft layers, m_factor times smaller
    QImage m_scratch; // a layer to blur, as large as m_soft
    QImage m_piece;   // a rectangle of m_scratch being blurred, at its top-left
    QImage m_swirlOut;
    QImage m_swirlIn;
    QImage m_cover; // the blob's coverage where its outline is followed
    SwirlTexture m_swirl;
    RadialTexture m_body;
    RoundedCorners m_corners;
    QImage m_frame; // a whole frame, for painters that cannot be written through
    mutable std::shared_ptr<const Frame> m_last; // the frame last asked for, and its t
    mutable double m_lastT = 0;
};
