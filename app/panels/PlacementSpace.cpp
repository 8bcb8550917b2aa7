/*
 * Converts points and rectangles between the placement, Qt, top-left and X11 root spaces by
 * shifts, a vertical flip and a scale. Qt's global space is the hub: conversions between the other
 * spaces are chained through it, so the flip stays in fromQt and toQt. Conversions change no
 * member, so a value kept across a screen change still uses the old geometry.
 */
#include "app/panels/PlacementSpace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

// Infinity would pass the test for > 0, so finiteness is tested too; the root conversions divide
// by this ratio.
PlacementSpace::PlacementSpace(QRect primaryGeometry, double devicePixelRatio)
    : m_primary(primaryGeometry)
    , m_ratio(std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0)
{
}

QScreen* PlacementSpace::mainScreen()
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

std::optional<QRectF> PlacementSpace::mainScreenFrame()
{
    const QScreen* screen = mainScreen();
    if (!screen)
        return std::nullopt;
    // The main screen is measured against itself, so its frame starts at (0, 0) wherever Qt has
    // it.
    return qtRect(current().screenFrame(screen));
}

QPointF PlacementSpace::qtPoint(OrbPoint point)
{
    return {point.x, point.y};
}

OrbPoint PlacementSpace::plainPoint(QPointF point)
{
    return {point.x(), point.y()};
}

QRectF PlacementSpace::qtRect(const ScreenRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

ScreenRect PlacementSpace::plainRect(const QRectF& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

PlacementSpace PlacementSpace::current()
{
    const QScreen* main = mainScreen();
    if (!main)
        return PlacementSpace(QRect());
    return PlacementSpace(main->geometry(), main->devicePixelRatio());
}

// The bottom edge of the primary screen in Qt's space, where y is 0 in the bottom-left space.
// QRect::bottom() is one less than y + height, so it is not used here.
static double bottomOf(const QRect& r) { return double(r.y()) + double(r.height()); }

QPointF PlacementSpace::fromQt(QPointF p) const
{
    return {p.x() - m_primary.x(), bottomOf(m_primary) - p.y()};
}

QPointF PlacementSpace::toQt(QPointF p) const
{
    // The flip undoes itself, so y uses fromQt's formula: with the bottom edge at 1080, 100
    // becomes 980 and 980 becomes 100.
    return {p.x() + m_primary.x(), bottomOf(m_primary) - p.y()};
}

QRectF PlacementSpace::fromQt(const QRectF& r) const
{
    // The origin becomes the lower edge, so the height goes off too: with the bottom edge at 1080,
    // a Qt top of 100 and height 50 give y 930.
    return {r.x() - m_primary.x(), bottomOf(m_primary) - (r.y() + r.height()), r.width(), r.height()};
}

QRectF PlacementSpace::toQt(const QRectF& r) const
{
    // The same flip: the rectangle's top in Qt is the bottom-left space's y + height.
    return {r.x() + m_primary.x(), bottomOf(m_primary) - (r.y() + r.height()), r.width(), r.height()};
}

QRect PlacementSpace::toQtRounded(const QRectF& r) const
{
    const QRectF q = toQt(r);
    // Tested before lround, whose result for NaN or infinity is unspecified; such a frame gives a
    // null rectangle.
    if (!std::isfinite(q.x()) || !std::isfinite(q.y()) || !std::isfinite(q.width()) || !std::isfinite(q.height()))
        return {};
    // Position and size are rounded separately, so the size does not depend on where the frame
    // stands: x 10.4 and width 20.4 give 10 and 20. A negative size becomes 0.
    const int left = int(std::lround(q.x()));
    const int top = int(std::lround(q.y()));
    const int width = int(std::lround(std::max(0.0, q.width())));
    const int height = int(std::lround(std::max(0.0, q.height())));
    return {left, top, width, height};
}

QPointF PlacementSpace::topLeftFromQt(QPointF p) const
{
    return p - QPointF(m_primary.topLeft());
}

QPointF PlacementSpace::qtFromTopLeft(QPointF p) const
{
    return p + QPointF(m_primary.topLeft());
}

QRectF PlacementSpace::topLeftFromQt(const QRectF& r) const
{
    return r.translated(-QPointF(m_primary.topLeft()));
}

QRectF PlacementSpace::qtFromTopLeft(const QRectF& r) const
{
    return r.translated(QPointF(m_primary.topLeft()));
}

QPointF PlacementSpace::topLeftFromRoot(QPointF native) const
{
    // Scaled before shifted, as the primary corner is in logical pixels: with ratio 2 and the
    // corner at x 100, native 400 becomes 200, then 100.
    return topLeftFromQt(native / m_ratio);
}

QPointF PlacementSpace::rootFromTopLeft(QPointF p) const
{
    return qtFromTopLeft(p) * m_ratio;
}

QRectF PlacementSpace::topLeftFromRoot(const QRectF& native) const
{
    const QRectF logical(native.x() / m_ratio, native.y() / m_ratio, native.width() / m_ratio,
                         native.height() / m_ratio);
    return topLeftFromQt(logical);
}

QRectF PlacementSpace::rootFromTopLeft(const QRectF& r) const
{
    const QRectF q = qtFromTopLeft(r);
    return {q.x() * m_ratio, q.y() * m_ratio, q.width() * m_ratio, q.height() * m_ratio};
}

QPointF PlacementSpace::topLeftFromPlacement(QPointF p) const
{
    // The primary corner cancels out: x stays and y becomes the primary height minus y.
    return topLeftFromQt(toQt(p));
}

QPointF PlacementSpace::placementFromTopLeft(QPointF p) const
{
    return fromQt(qtFromTopLeft(p));
}

QRectF PlacementSpace::topLeftFromPlacement(const QRectF& r) const
{
    return topLeftFromQt(toQt(r));
}

QRectF PlacementSpace::placementFromTopLeft(const QRectF& r) const
{
    return fromQt(qtFromTopLeft(r));
}

ScreenRect PlacementSpace::screen(const QRect& qtGeometry) const
{
    // A screen below the primary gets a negative y: under a primary at y 0 and 1080 high, one at
    // Qt y 1080 and 900 high gets -900.
    return plainRect(fromQt(QRectF(qtGeometry)));
}

ScreenRect PlacementSpace::screenFrame(const QScreen* s) const
{
    return s ? screen(s->geometry()) : ScreenRect {};
}

ScreenRect PlacementSpace::visibleFrame(const QScreen* s) const
{
    return s ? screen(s->availableGeometry()) : ScreenRect {};
}
