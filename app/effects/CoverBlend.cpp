/*
 * Multiplies and composites premultiplied pixels directly in image memory, row by row. Both
 * operations clip the area to the images they use, take the shape's coverage from the cover's
 * alpha, and scale whole pixels through byteMul().
 */
#include "app/effects/CoverBlend.h"

#include <algorithm>
#include <cstdint>

namespace {

// x · a / 255 in each byte of a pixel, rounded as QPainter does.
QRgb byteMul(QRgb x, std::uint32_t a)
{
    // Spreads the four channels into 16-bit lanes so one multiplication serves them all; with `a`
    // at most 255 a lane reaches 65025 and cannot spill into the next. For 200 and 128: 25600 +
    // 100 + 128 = 25828, and the shift by 8 gives 100.
    std::uint64_t t = (((std::uint64_t {x} << 24) | x) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<QRgb>(t | (t >> 24));
}

bool premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

namespace CoverBlend {

void cut(QImage& out, const QImage& cover, const QRect& area)
{
    // The rows are read as 32-bit premultiplied pixels, so with another format `out` is left
    // unchanged.
    if (!premultiplied(out) || !premultiplied(cover))
        return;
    const QRect rect = area.intersected(out.rect()).intersected(cover.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* covers = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
        // Full coverage would multiply by one, so those pixels are skipped; zero coverage clears
        // the pixel.
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (const std::uint32_t c = qAlpha(covers[x]); c != 255)
                line[x] = byteMul(line[x], c);
    }
}

void blend(QImage& out, const QImage& cover, const QImage& source, double opacity, const QRect& area)
{
    if (!premultiplied(out) || !premultiplied(cover) || !premultiplied(source))
        return;
    const QRect rect = area.intersected(out.rect()).intersected(cover.rect()).intersected(source.rect());
    // QPainter keeps an opacity in 256ths, cut down, and scales each pixel's coverage by it.
    const double clamped = opacity > 0 ? std::min(opacity, 1.0) : 0;
    // Opacity 1 becomes 256, which keeps full coverage at 255; 0.5 becomes 128 and turns 255 into
    // 127.
    const auto constAlpha = static_cast<std::uint32_t>(clamped * 256);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* covers = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
        const auto* colours = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const std::uint32_t alpha = (qAlpha(covers[x]) * constAlpha) >> 8;
            if (alpha == 0)
                continue;
            const QRgb laid = byteMul(colours[x], alpha);
            // Premultiplied channels do not exceed their alpha, so the sum stays within a byte:
            // white laid at 127 over 200 gives 127 + 100 = 227.
            line[x] = laid + byteMul(line[x], 255 - qAlpha(laid));
        }
    }
}

} // namespace CoverBlend
