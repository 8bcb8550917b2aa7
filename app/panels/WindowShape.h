#pragma once

#include <QRegion>
#include <QWindow>

class QImage;
class QPainterPath;

// The X Shape and blur requests on one of our own windows, in the window's logical
// pixels (scaled to native pixels here):
// - the input shape: where the window takes pointer events; clicks elsewhere fall
//   through to the window below, so a round panel's transparent corners stay usable;
// - the bounding shape: where the window exists at all, the stand-in for translucency
//   when no compositor runs (aliased edges, no shadows);
// - the blur-behind region KWin offers through _KDE_NET_WM_BLUR_BEHIND_REGION.
// Off the xcb platform, or for a window not created yet, every call does nothing and
// answers false. Main thread only.
namespace WindowShape {

// Each answers whether the request was sent.
bool setInput(QWindow* window, const QRegion& region);
bool setBounding(QWindow* window, const QRegion& region);
// Back to the plain rectangle of the window.
bool clearBounding(QWindow* window);
// An empty region removes the property.
bool setBlurBehind(QWindow* window, const QRegion& region);
// Asks compositors that draw window shadows (picom, compton) to draw none: they would
// shadow the whole square of a round window. The views draw their own shadows.
bool disableCompositorShadow(QWindow* window);

// The covered part of an image: pixels whose alpha reaches `threshold` (1 to 255).
[[nodiscard]] QRegion regionFromAlpha(const QImage& image, int threshold = 128);
// The area a filled path covers, at whole pixels.
[[nodiscard]] QRegion regionFromPath(const QPainterPath& path);

} // namespace WindowShape
