#include "app/raster/SpeckRaster.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Whole numbers below and above, for the coordinates of a picture (no library call).
int floorOf(double value)
{
    const auto whole = static_cast<int>(value);
    return whole - (value < whole ? 1 : 0);
}

int ceilOf(double value)
{
    const auto whole = static_cast<int>(value);
    return whole + (value > whole ? 1 : 0);
}

// Per channel x · a / 255, rounded, as QPainter blends.
quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

qint64 fixed(double value)
{
    return static_cast<qint64>(std::llround(value * 65536));
}

} // namespace

namespace SpeckRaster {

Coverage coverageOf(const QImage& specks)
{
    Coverage coverage;
    if (specks.isNull() || specks.format() != QImage::Format_ARGB32_Premultiplied)
        return coverage;
    const int width = specks.width() + 2 * Coverage::kBorder;
    const int height = specks.height() + 2 * Coverage::kBorder;
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < specks.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(specks.constScanLine(y));
        for (int x = 0; x < specks.width(); ++x) {
            const QRgb pixel = line[x];
            const int a = qAlpha(pixel);
            if (qRed(pixel) != a || qGreen(pixel) != a || qBlue(pixel) != a)
                return {}; // not white: the caller turns this picture otherwise
            alpha[static_cast<std::size_t>(y + Coverage::kBorder) * static_cast<std::size_t>(width)
                  + static_cast<std::size_t>(x + Coverage::kBorder)]
                = static_cast<std::uint8_t>(a);
            if (a != 0)
                coverage.cells.emplace_back(x, y);
        }
    }
    coverage.alpha = std::move(alpha);
    coverage.width = width;
    coverage.height = height;
    return coverage;
}

void blend(QImage& target, const QRect& clip, const Coverage& coverage, const Placement& placement, const Band& band,
           std::vector<std::uint64_t>& marks)
{
    if (!coverage.isUsable() || coverage.cells.empty() || target.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int left = std::max(0, clip.left());
    const int top = std::max(0, clip.top());
    const int right = std::min(target.width(), clip.left() + clip.width());
    const int bottom = std::min(target.height(), clip.top() + clip.height());
    if (left >= right || top >= bottom)
        return;
    bool invertible = false;
    const QTransform back = placement.forward.inverted(&invertible);
    if (!invertible)
        return;
    const double ratio = placement.ratio;
    const QPointF origin = placement.origin;
    const int side = coverage.width;
    const auto last = static_cast<unsigned>(side - 1);
    const auto lastRow = static_cast<unsigned>(coverage.height - 1);
    // The sample point of a target pixel in the picture's pixels (their centres at whole
    // numbers), and in 16.16 fixed point as QPainter's bilinear fetch starts a span.
    const auto sample = [&](int x, int y) {
        const double px = x + 0.5, py = y + 0.5;
        return QPointF((back.m11() * px + back.m21() * py + back.dx() - origin.x()) * ratio - 0.5,
                       (back.m12() * px + back.m22() * py + back.dy() - origin.y()) * ratio - 0.5);
    };
    const qint64 stepU = fixed(back.m11() * ratio);
    const qint64 stepV = fixed(back.m12() * ratio);
    // Only the target pixels whose sample can fall on a covered pixel's footprint are
    // visited: a sample reads the covered pixel (cu, cv) while it lies in the square of
    // side two centred there, widened by what the fixed point's rounding moves it along
    // a row. Mapped to the target that square lies within `reachX` columns and `reachY`
    // rows of the pixel nearest its centre: each covered pixel marks that one, and the
    // marks are widened by those reaches.
    const double su = back.m11() * ratio, sv = back.m12() * ratio; // a column to the right
    const double tu = back.m21() * ratio, tv = back.m22() * ratio; // a row down
    const double det = su * tv - tu * sv;
    if (!(std::abs(det) > 0))
        return;
    const QPointF atOrigin = sample(0, 0);
    const double xu = tv / det, xv = -tu / det, yu = -sv / det, yv = su / det;
    const double slack = 1 + 1.0 / 64 + (right - left) / 65536.0;
    const int reachX = floorOf((std::abs(xu) + std::abs(xv)) * slack + 0.5);
    const int reachY = floorOf((std::abs(yu) + std::abs(yv)) * slack + 0.5);
    const int markLeft = left - reachX, markTop = top - reachY;
    const int columns = right - left + 2 * reachX, rows = bottom - top + 2 * reachY;
    const auto words = static_cast<std::size_t>((columns + 63) / 64);
    marks.assign(words * static_cast<std::size_t>(rows), 0);
    int firstMarked = rows, lastMarked = -1;
    for (const QPoint cell : coverage.cells) {
        const double du = cell.x() - atOrigin.x(), dv = cell.y() - atOrigin.y();
        const double nearestX = xu * du + xv * dv + 0.5 - markLeft, nearestY = yu * du + yv * dv + 0.5 - markTop;
        if (!(nearestX >= 0 && nearestX < columns && nearestY >= 0 && nearestY < rows))
            continue;
        const auto x = static_cast<int>(nearestX), y = static_cast<int>(nearestY);
        marks[static_cast<std::size_t>(y) * words + static_cast<std::size_t>(x / 64)] |= std::uint64_t { 1 } << (x % 64);
        firstMarked = std::min(firstMarked, y);
        lastMarked = std::max(lastMarked, y);
    }
    for (int y = firstMarked; y <= lastMarked; ++y) {
        std::uint64_t* row = marks.data() + static_cast<std::size_t>(y) * words;
        for (int k = 0; k < reachX; ++k) {
            std::uint64_t before = 0;
            for (std::size_t w = 0; w < words; ++w) {
                const std::uint64_t mark = row[w];
                const std::uint64_t after = w + 1 < words ? row[w + 1] : 0;
                row[w] = mark | mark << 1 | before >> 63 | mark >> 1 | after << 63;
                before = mark;
            }
        }
    }
    // The marked pixels of a span of row `y`, filtered and blended; the sample steps
    // from the span's first pixel.
    const auto blendSpan = [&, pitch = static_cast<std::size_t>(side)](quint32* line, int y, int x0, int x1) {
        if (x0 > x1)
            return;
        const int from = std::max(firstMarked, y - markTop - reachY), to = std::min(lastMarked, y - markTop + reachY);
        const int c0 = x0 - markLeft, c1 = x1 - markLeft;
        // Read once into locals: the pixels written are unsigned ints, which the
        // compiler must otherwise assume may be these and read again every pixel.
        const std::uint8_t* const alphas = coverage.alpha.data();
        const std::uint64_t* const reachedMarks = marks.data();
        const unsigned lastColumn = last, lastLine = lastRow;
        const qint64 du = stepU, dv = stepV;
        const int base = markLeft;
        qint64 fu0 = 0, fv0 = 0;
        bool started = false;
        for (int w = c0 / 64; w <= c1 / 64; ++w) {
            std::uint64_t reached = 0;
            for (int r = from; r <= to; ++r)
                reached |= reachedMarks[static_cast<std::size_t>(r) * words + static_cast<std::size_t>(w)];
            if (w == c0 / 64)
                reached &= ~std::uint64_t { 0 } << (c0 % 64);
            if (w == c1 / 64)
                reached &= ~std::uint64_t { 0 } >> (63 - c1 % 64);
            if (reached != 0 && !started) {
                const QPointF start = sample(x0, y);
                fu0 = fixed(start.x()), fv0 = fixed(start.y());
                started = true;
            }
            for (; reached != 0; reached &= reached - 1) {
                const int x = base + 64 * w + std::countr_zero(reached);
                const qint64 fu = fu0 + (x - x0) * du, fv = fv0 + (x - x0) * dv;
                const int u = static_cast<int>(fu >> 16) + Coverage::kBorder;
                const int v = static_cast<int>(fv >> 16) + Coverage::kBorder;
                // Beyond the clear border nothing is covered.
                if (static_cast<unsigned>(u) >= lastColumn || static_cast<unsigned>(v) >= lastLine)
                    continue;
                const std::uint8_t* at = alphas + static_cast<std::size_t>(v) * pitch + static_cast<std::size_t>(u);
                const quint32 tl = at[0], tr = at[1], bl = at[pitch], br = at[pitch + 1];
                const auto dx = static_cast<quint32>(((fu & 0xffff) + 0x80) >> 8);
                const auto dy = static_cast<quint32>(((fv & 0xffff) + 0x80) >> 8);
                // White specks: every channel of a premultiplied pixel is its alpha, so
                // one channel filtered is all four.
                const quint32 upper = (tl * (256 - dx) + tr * dx) >> 8;
                const quint32 lower = (bl * (256 - dx) + br * dx) >> 8;
                const quint32 alpha = (upper * (256 - dy) + lower * dy) >> 8;
                // Over a clear footprint the blend leaves the pixel as it was: written
                // all the same, as a test of each pixel guesses wrong half the time.
                line[x] = alpha * 0x01010101u + byteMul(line[x], 255 - alpha);
            }
        }
    };
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const QPointF middle = band.middle;
    const double outer = band.outer, inner = band.inner;
    const int firstRow = std::max(top, markTop + firstMarked - reachY);
    const int lastRowShown = std::min(bottom - 1, markTop + lastMarked + reachY);
    for (int y = firstRow; y <= lastRowShown; ++y) {
        const double dy = std::abs(y + 0.5 - middle.y());
        if (dy > outer)
            continue;
        auto* line = reinterpret_cast<quint32*>(bits + y * stride);
        const double half = std::sqrt(outer * outer - dy * dy);
        const int x0 = std::max(left, floorOf(middle.x() - half - 0.5));
        const int x1 = std::min(right - 1, ceilOf(middle.x() + half - 0.5));
        if (dy >= inner) {
            blendSpan(line, y, x0, x1);
            continue;
        }
        // The pixels nearer the middle than the band are left out.
        const double hole = std::sqrt(inner * inner - dy * dy);
        const int leftEnd = std::min(x1, ceilOf(middle.x() - hole - 0.5));
        blendSpan(line, y, x0, leftEnd);
        blendSpan(line, y, std::max({ left, leftEnd + 1, floorOf(middle.x() + hole - 0.5) }), x1);
    }
}

} // namespace SpeckRaster
