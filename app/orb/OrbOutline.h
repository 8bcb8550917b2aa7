#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QTransform>

class QWidget;

class OrbLayers;

// The orb's outline in its window, and the two pictures that make it: the glass body and
// the thin rim. The orb's window is larger than its square by kWindowMargin on every side,
// so that a badge of an icon at the orb's edge is drawn whole and not cut by the window's
// edge; the square stays centred in it, and only the disc takes clicks.
//
// Without a compositor the window shows only its bounding shape, and its pixels as they
// are, their alpha ignored: a half-covered pixel shows half dark. So the shape kept there
// is the glass disc's whole pixels and each badge's body, and the glass is drawn over an
// opaque backdrop reaching past every pixel of the disc: every pixel kept is opaque, and
// the soft edge of the glass blends into the backdrop instead of into black.
// Pure drawing and geometry; main thread (it reads the layers).
namespace OrbOutline {

// The badge reaches about 24.2 points right of the square and 20.2 above it at the
// furthest an icon may go (the physics' limit, nearest depth, widest tilt, "99+").
inline constexpr double kWindowMargin = 25;
// Where the glass lies inside the square, and its tint.
inline constexpr double kInset = 1.7;

// The glass disc, in the square's points.
[[nodiscard]] QPainterPath glassDisc();
// The glass disc's whole pixels in the view, whose square lies at `origin`.
[[nodiscard]] QRegion discRegion(QPointF origin);
// The orb's shrink by `scale` about the square's centre, in the square's points.
[[nodiscard]] QTransform shrinking(double scale);
// The shape kept without a compositor at `now`, in the view: the glass disc's whole
// pixels and every shown badge's body (a point inside its soft edge), the square mapped
// into the view by `squareToView`.
[[nodiscard]] QRegion fallbackMask(const QTransform& squareToView, const OrbLayers& layers, double now);
// Gives the window of `view` that shape, where no compositor runs (a view not in a
// HudWindow, or a window with a compositor, is left alone). The badges move with their
// icons, so it is taken with every frame; the window sends only a change.
void followFallbackMask(QWidget& view, const QTransform& squareToView, const OrbLayers& layers, double now);

// The glass body at `scale` pixels per point, as large as the square (its origin at the
// square's); over the opaque backdrop (OpaqueBackdrop) where no compositor runs.
[[nodiscard]] QImage glassImage(double scale, bool overBackdrop);
// The rim: a 1-point line inside the glass's edge.
[[nodiscard]] QImage rimImage(double scale);

} // namespace OrbOutline
