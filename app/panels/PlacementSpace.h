#pragma once

#include "core/orb/OrbPosition.h"
#include "core/support/OrbPoint.h"
#include "core/support/ScreenRect.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

class QScreen;

// The one adapter between the three coordinate spaces of the desktop:
// - the bottom-left space in which panels are placed: origin at the bottom-left corner
//   of the primary screen, y growing upward, in points;
// - Qt's global space: origin at the root window's top-left corner, y growing downward,
//   in logical pixels (1 point = 1 logical pixel);
// - the top-left space of window lists and pointer hits: origin at the primary screen's
//   top-left corner, y downward, in points; X11 root coordinates are the same space
//   shifted to the root's origin and multiplied by the device pixel ratio.
// Every placement rule works in the bottom-left space; conversion happens only where a
// window is moved or the pointer or the window list is read.
//
// A plain value: the primary screen's geometry (Qt global space) and the device pixel
// ratio are captured at construction, so tests pass their own. A screen of size zero
// still converts (nothing divides by its size); a ratio that is not positive and finite
// counts as 1. Any thread, but `current()` reads Qt's screens and is main thread only.
class PlacementSpace final {
public:
    explicit PlacementSpace(QRect primaryGeometry, double devicePixelRatio = 1.0);

    // The one seam between the core's plain point and rectangle and Qt's: the same numbers,
    // no change of space.
    [[nodiscard]] static QPointF qtPoint(OrbPoint point);
    [[nodiscard]] static OrbPoint plainPoint(QPointF point);
    [[nodiscard]] static QRectF qtRect(const ScreenRect& rect);
    [[nodiscard]] static ScreenRect plainRect(const QRectF& rect);

    // The screen the app treats as the main one: the primary screen, else the first screen
    // (Qt may report no primary one while screens change); null without any screen. Main
    // thread only.
    [[nodiscard]] static QScreen* mainScreen();
    // The main screen's frame in the bottom-left space; none without a screen. Main thread only.
    [[nodiscard]] static std::optional<QRectF> mainScreenFrame();
    // The space of the main screen of the running application; a zero rectangle when there
    // is none.
    [[nodiscard]] static PlacementSpace current();

    [[nodiscard]] QRect primaryGeometry() const { return m_primary; }
    [[nodiscard]] double devicePixelRatio() const { return m_ratio; }

    // Bottom-left space ↔ Qt global space.
    [[nodiscard]] QPointF fromQt(QPointF point) const;
    [[nodiscard]] QPointF toQt(QPointF point) const;
    [[nodiscard]] QRectF fromQt(const QRectF& rect) const;
    [[nodiscard]] QRectF toQt(const QRectF& rect) const;
    // The Qt rectangle a window gets for a bottom-left-space frame: edges rounded to whole
    // logical pixels, so that 112.2 points become 112 and a frame compares equal to itself.
    [[nodiscard]] QRect toQtRounded(const QRectF& rect) const;

    // Top-left space ↔ Qt global space.
    [[nodiscard]] QPointF topLeftFromQt(QPointF point) const;
    [[nodiscard]] QPointF qtFromTopLeft(QPointF point) const;
    [[nodiscard]] QRectF topLeftFromQt(const QRectF& rect) const;
    [[nodiscard]] QRectF qtFromTopLeft(const QRectF& rect) const;

    // Top-left space ↔ X11 root coordinates (native pixels).
    [[nodiscard]] QPointF topLeftFromRoot(QPointF native) const;
    [[nodiscard]] QPointF rootFromTopLeft(QPointF point) const;
    [[nodiscard]] QRectF topLeftFromRoot(const QRectF& native) const;
    [[nodiscard]] QRectF rootFromTopLeft(const QRectF& rect) const;

    // Bottom-left space ↔ top-left space (the pointer's location handed to the resolver).
    [[nodiscard]] QPointF topLeftFromPlacement(QPointF point) const;
    [[nodiscard]] QPointF placementFromTopLeft(QPointF point) const;
    [[nodiscard]] QRectF topLeftFromPlacement(const QRectF& rect) const;
    [[nodiscard]] QRectF placementFromTopLeft(const QRectF& rect) const;

    // A screen's rectangle (Qt global space) as the placement rules see it.
    [[nodiscard]] ScreenRect screen(const QRect& qtGeometry) const;
    // A screen's full or available rectangle in the bottom-left space; a zero screen for none.
    [[nodiscard]] ScreenRect screenFrame(const QScreen* screen) const;
    [[nodiscard]] ScreenRect visibleFrame(const QScreen* screen) const;

private:
    QRect m_primary;
    double m_ratio = 1.0;
};
