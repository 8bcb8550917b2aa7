#include "app/panels/WindowShape.h"

#include "app/panels/XcbConnection.h"

#include <QImage>
#include <QPainterPath>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The region in native pixels as X rectangles.
std::vector<xcb_rectangle_t> nativeRectangles(const QRegion& region, double ratio)
{
    std::vector<xcb_rectangle_t> out;
    for (const QRect& r : region) {
        const int left = int(std::floor(r.x() * ratio));
        const int top = int(std::floor(r.y() * ratio));
        const int right = int(std::ceil((r.x() + r.width()) * ratio));
        const int bottom = int(std::ceil((r.y() + r.height()) * ratio));
        const auto clampCoord = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
        const auto clampSize = [](int v) { return uint16_t(std::clamp(v, 0, 65535)); };
        out.push_back({clampCoord(left), clampCoord(top), clampSize(right - left), clampSize(bottom - top)});
    }
    return out;
}

bool setShape(QWindow* window, xcb_shape_kind_t kind, const QRegion& region)
{
    if (!window || !window->handle())
        return false;
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return false;
    const auto rects = nativeRectangles(region, window->devicePixelRatio());
    xcb_shape_rectangles(x.raw(), XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window->winId()),
                         0, 0, uint32_t(rects.size()), rects.data());
    x.flush();
    return true;
}

} // namespace

namespace WindowShape {

bool setInput(QWindow* window, const QRegion& region)
{
    return setShape(window, XCB_SHAPE_SK_INPUT, region);
}

bool setBounding(QWindow* window, const QRegion& region)
{
    return setShape(window, XCB_SHAPE_SK_BOUNDING, region);
}

bool clearBounding(QWindow* window)
{
    if (!window || !window->handle())
        return false;
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return false;
    xcb_shape_mask(x.raw(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window->winId()), 0, 0, XCB_NONE);
    x.flush();
    return true;
}

bool setBlurBehind(QWindow* window, const QRegion& region)
{
    if (!window || !window->handle())
        return false;
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return false;
    const uint32_t property = x.atom("_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (!property)
        return false;
    const auto id = xcb_window_t(window->winId());
    if (region.isEmpty()) {
        xcb_delete_property(x.raw(), id, property);
    } else {
        std::vector<uint32_t> values;
        for (const auto& r : nativeRectangles(region, window->devicePixelRatio())) {
            values.push_back(uint32_t(int32_t(r.x)));
            values.push_back(uint32_t(int32_t(r.y)));
            values.push_back(r.width);
            values.push_back(r.height);
        }
        xcb_change_property(x.raw(), XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.data());
    }
    x.flush();
    return true;
}

QRegion regionFromAlpha(const QImage& image, int threshold)
{
    if (image.isNull())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int limit = std::clamp(threshold, 1, 255);
    // Runs of covered pixels row by row are already in the banded order setRects wants.
    std::vector<QRect> runs;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= argb.width(); ++x) {
            const bool covered = x < argb.width() && qAlpha(row[x]) >= limit;
            if (covered && start < 0)
                start = x;
            else if (!covered && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}

QRegion regionFromPath(const QPainterPath& path)
{
    if (path.isEmpty())
        return {};
    return QRegion(path.toFillPolygon().toPolygon(), path.fillRule());
}

} // namespace WindowShape
