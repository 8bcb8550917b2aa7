#include "app/effects/RadialTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

RadialTexture::RadialTexture(QSize size, QPointF centre, const QGradientStops& stops)
    : m_size(size.expandedTo(QSize(0, 0)))
    , m_colours(GradientTable::of(stops))
{
    m_distance.resize(static_cast<std::size_t>(m_size.width()) * static_cast<std::size_t>(m_size.height()));
    std::size_t i = 0;
    for (int y = 0; y < m_size.height(); ++y) {
        const double dy = y + 0.5 - centre.y();
        for (int x = 0; x < m_size.width(); ++x) {
            const double dx = x + 0.5 - centre.x();
            // Not std::hypot: several times slower, and its care for huge values is not needed.
            m_distance[i++] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        }
    }
}

void RadialTexture::fill(QImage& out, double radius, const QRect& area) const
{
    const QRect rect = area.intersected(QRect(QPoint(0, 0), m_size)).intersected(out.rect());
    if (rect.isEmpty() || out.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // The place on the gradient is the distance over the radius; entry = place × 1023,
    // rounded, the last one beyond the end.
    const double end = radius >= 1 ? radius : 1; // a radius that is not a number too
    const float perPixel = static_cast<float>((GradientTable::kSize - 1) / end);
    constexpr float kLast = GradientTable::kSize - 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        const float* distance = m_distance.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size.width());
        for (int x = rect.left(); x <= rect.right(); ++x)
            line[x] = m_colours[static_cast<unsigned>(static_cast<int>(std::min(distance[x] * perPixel + 0.5f, kLast)))];
    }
}
