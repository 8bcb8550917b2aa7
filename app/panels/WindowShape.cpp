/*
 * Turns regions in logical pixels into X requests on a window, and images or paths into such
 * regions. The window calls share one pattern: they give up with false when the window has no
 * platform handle or the connection is not valid, then send their request and flush at once. No
 * answer to that request is read, so true means sent, not accepted. Shapes and blur use the same
 * conversion to native pixels, while the region makers touch neither window nor connection.
 */
#include "app/panels/WindowShape.h"

#include "app/panels/XcbConnection.h"

#include <QImage>
#include <QPainterPath>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace {

// The first pixel of `row` from `x` on (or `width`) whose alpha is not on the same side of
// `limit` (alpha << 24) as `covered` says. Sixteen pixels at a time where there are vector
// instructions: a full-screen shape is taken every frame, and mostly lies in long runs.
int runEnd(const uint32_t* row, int x, int width, uint32_t limit, bool covered)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Alphas 0...255 compare the same signed: "reaches the limit" is "above limit − 1".
    const __m128i below = _mm_set1_epi32(int(limit >> 24) - 1);
    // The comparison mask has a set bit for each pixel that reaches the limit. Flipping it inside
    // a covered run leaves bits set just where the run breaks: 0xfff7 becomes 0x0008, whose lowest
    // set bit is 3, so the run ends at x + 3.
    const int flip = covered ? 0xffff : 0;
    auto reached = [&](int at) {
        const __m128i alpha = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), 24);
        return _mm_cmpgt_epi32(alpha, below);
    };
    // Runs only while sixteen whole pixels remain, so no load reads past the row. The narrowing
    // saturates signed values, which keeps the comparison results -1 and 0 intact.
    for (; x + 16 <= width; x += 16) {
        // One bit a pixel, in order: the four comparisons narrowed to bytes.
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(reached(x), reached(x + 4)),
                                              _mm_packs_epi32(reached(x + 8), reached(x + 12)));
        if (const int other = _mm_movemask_epi8(bytes) ^ flip)
            return x + __builtin_ctz(unsigned(other));
    }
#endif
    // Finishes the tail of fewer than sixteen pixels, or the whole row where there are no vector
    // instructions.
    while (x < width && ((row[x] & 0xff000000u) >= limit) == covered)
        ++x;
    return x;
}

// The region in native pixels as X rectangles.
std::vector<xcb_rectangle_t> nativeRectangles(const QRegion& region, double ratio)
{
    std::vector<xcb_rectangle_t> out;
    for (const QRect& r : region) {
        // Edges round outward so that a partly covered native pixel is kept. At ratio 1.25, x 3
        // with width 5 spans 3.75 to 10, which gives left 3 and width 7.
        const int left = int(std::floor(r.x() * ratio));
        const int top = int(std::floor(r.y() * ratio));
        const int right = int(std::ceil((r.x() + r.width()) * ratio));
        const int bottom = int(std::ceil((r.y() + r.height()) * ratio));
        // X rectangles hold signed 16-bit positions and unsigned 16-bit sizes; clamping keeps a
        // value out of range from wrapping round.
        const auto clampCoord = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
        const auto clampSize = [](int v) { return uint16_t(std::clamp(v, 0, 65535)); };
        out.push_back({clampCoord(left), clampCoord(top), clampSize(right - left), clampSize(bottom - top)});
    }
    return out;
}

// Replaces the whole shape of the given kind. An empty region sends no rectangles and so leaves an
// empty shape, not the window's default rectangle.
bool setShape(QWindow* window, xcb_shape_kind_t kind, const QRegion& region)
{
    if (!window || !window->handle())
        return false;
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return false;
    const auto rects = nativeRectangles(region, window->devicePixelRatio());
    // Outward rounding can make neighbouring rectangles overlap, so no sorted or banded order is
    // promised to the server.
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
    // A mask of None removes the shape itself, so the window follows its own size again; a
    // rectangle set here would stay as it was through a resize.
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
            // A negative position is sign-extended to 32 bits: -5 goes out as 0xFFFFFFFB. Each
            // rectangle takes four values in the order x, y, width, height.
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

// The property belongs to the native window, so a native window made anew for the same QWindow
// needs this call again.
bool disableCompositorShadow(QWindow* window)
{
    if (!window || !window->handle())
        return false;
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return false;
    const uint32_t property = x.atom("_COMPTON_SHADOW");
    if (!property)
        return false;
    const uint32_t none = 0;
    xcb_change_property(x.raw(), XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, XCB_ATOM_CARDINAL,
                        32, 1, &none);
    x.flush();
    return true;
}

QRegion regionFromAlpha(const QImage& image, int threshold)
{
    if (image.isNull())
        return {};
    // Alpha is the same premultiplied or not, so only other formats are converted.
    const bool direct = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32;
    const QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At least 1, since a limit of 0 would count fully transparent pixels as covered. A threshold
    // of 128 gives 0x80000000, compared with the alpha byte in its place.
    const auto limit = uint32_t(std::clamp(threshold, 1, 255)) << 24;
    const int width = argb.width();
    // Runs of covered pixels row by row are already in the banded order setRects wants.
    std::vector<QRect> runs;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        int x = 0;
        while (x < width) {
            // Skips the clear pixels, then takes the covered ones. With alphas 0, 200, 255, 10 and
            // threshold 128, start is 1 and x becomes 3, a run two wide. When the rest of the row
            // is clear both calls give the width, and nothing is added.
            const int start = runEnd(row, x, width, limit, false);
            x = runEnd(row, start, width, limit, true);
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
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
    // The fill polygon joins all subpaths into one, so the path's own fill rule must go with it
    // for holes to stay holes.
    return QRegion(path.toFillPolygon().toPolygon(), path.fillRule());
}

} // namespace WindowShape
