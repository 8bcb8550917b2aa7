/*
 * Blurs images with three box passes in each direction and keeps the results by key and radius.
 * blurred() answers from the map when it can; otherwise it calls make, blurs the image and evicts
 * the entries unused for longest. The map and the usage list must hold the same keys, since each
 * map entry stores its place in the list.
 */
#include "app/view/BlurCache.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Box radii of three passes whose sum approximates a Gaussian of standard deviation sigma.
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // An odd width keeps the box centred on its pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The number of passes that use the narrower box. For sigma 2, ideal is about 4.12, lower
    // becomes 3 and m is round(1.5) = 2, so the radii are 1, 1 and 2.
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n)
                                / (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of `count` pixels spaced `stride` apart; out-of-range pixels
// count as transparent.
void boxLine(const std::uint32_t* in, std::uint32_t* out, int count, int stride, int r)
{
    if (r <= 0) {
        for (int i = 0; i < count; ++i)
            out[i * stride] = in[i * stride];
        return;
    }
    const int width = 2 * r + 1;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto add = [&](int i, int sign) {
        if (i < 0 || i >= count)
            return;
        const std::uint32_t p = in[i * stride];
        // A sign of -1 wraps in unsigned arithmetic, and the sum still comes out right modulo
        // 2^32.
        for (int c = 0; c < 4; ++c)
            sum[c] += static_cast<std::uint32_t>(sign) * ((p >> (8 * c)) & 0xff);
    };
    for (int i = -r; i <= r; ++i)
        add(i, 1);
    for (int i = 0; i < count; ++i) {
        std::uint32_t p = 0;
        for (int c = 0; c < 4; ++c)
            p |= ((sum[c] + static_cast<std::uint32_t>(width / 2)) / static_cast<std::uint32_t>(width)) << (8 * c);
        out[i * stride] = p;
        // Slides the window on by one pixel. The pixel leaving is read from the input again, so in
        // and out must not overlap.
        add(i - r, -1);
        add(i + r + 1, 1);
    }
}

} // namespace

int BlurCache::margin(double radius)
{
    // blur() keeps the image's size, so what spreads past an edge is lost unless the source has a
    // transparent border. Radius 2 gives 7 pixels, more than the 1 + 1 + 2 its passes reach.
    return radius > 0 ? static_cast<int>(std::ceil(3 * radius)) + 1 : 0;
}

QImage BlurCache::blur(const QImage& source, double radius)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The negated test also catches NaN.
    if (image.isNull() || !(radius > 0) || !std::isfinite(radius))
        return image;
    const int w = image.width();
    const int h = image.height();
    std::vector<std::uint32_t> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<std::uint32_t> b(a.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(line, line + w, a.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    for (const int r : boxRadii(radius)) {
        // Rows go from a to b and columns back to a, so each round ends in a.
        for (int y = 0; y < h; ++y)
            boxLine(a.data() + static_cast<std::ptrdiff_t>(y) * w, b.data() + static_cast<std::ptrdiff_t>(y) * w, w,
                    1, r);
        for (int x = 0; x < w; ++x)
            boxLine(b.data() + x, a.data() + x, h, w, r);
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::copy(a.begin() + static_cast<std::ptrdiff_t>(y) * w, a.begin() + static_cast<std::ptrdiff_t>(y + 1) * w,
                  line);
    }
    return image;
}

QImage BlurCache::blurred(const QString& key, double radius, const std::function<QImage()>& make)
{
    // Radii that agree to six significant digits share an entry.
    const QString full = key + QStringLiteral("|r") + QString::number(radius, 'g', 6);
    if (const auto it = m_entries.find(full); it != m_entries.end()) {
        // Splicing moves the node without invalidating the iterator stored in the entry.
        m_order.splice(m_order.begin(), m_order, it->second.order);
        return it->second.image;
    }
    QImage image = blur(make(), radius);
    while (m_entries.size() >= m_capacity) {
        // The map goes first, as the key is read from the list node.
        m_entries.erase(m_order.back());
        m_order.pop_back();
    }
    m_order.push_front(full);
    m_entries.emplace(full, Entry{image, m_order.begin()});
    return image;
}

void BlurCache::clear()
{
    m_entries.clear();
    m_order.clear();
}
