#include "app/effects/SwirlTexture.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kTableSize = 1024; // QPainter's gradient table has as many entries

// Fraction of a turn, wrapped into [0, 1) and written in 1/65536 turns.
std::uint16_t turns(double fraction)
{
    const double wrapped = fraction - std::floor(fraction);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::lround(wrapped * 65536)) & 0xffffu);
}

} // namespace

SwirlTexture::SwirlTexture(QSize size, QPointF centre, const QGradientStops& stops)
    : m_size(size.expandedTo(QSize(0, 0)))
{
    // The colour table exactly as QPainter builds it: entry i is the gradient at i / 1023.
    QImage table(kTableSize, 1, QImage::Format_ARGB32_Premultiplied);
    table.fill(Qt::transparent);
    {
        QLinearGradient line(0.5, 0, kTableSize - 0.5, 0);
        line.setStops(stops);
        QPainter painter(&table);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(table.rect(), line);
    }
    const auto* colours = reinterpret_cast<const std::uint32_t*>(table.constScanLine(0));
    std::copy(colours, colours + kTableSize, m_colours.begin());

    // As QPainter does: a pixel's place on the gradient is 1 − its angle / 2π, the angle
    // measured at the pixel's centre, y down.
    m_turn.resize(static_cast<std::size_t>(m_size.width()) * static_cast<std::size_t>(m_size.height()));
    std::size_t i = 0;
    for (int y = 0; y < m_size.height(); ++y)
        for (int x = 0; x < m_size.width(); ++x)
            m_turn[i++] = turns(1 - std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x()) / (2 * std::numbers::pi));
}

void SwirlTexture::fill(QImage& out, double degrees, const QRect& area) const
{
    const QRect rect = area.intersected(QRect(QPoint(0, 0), m_size)).intersected(out.rect());
    if (rect.isEmpty() || out.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // Turning the gradient by the angle moves every place on it back by angle / 2π.
    const std::uint16_t shift = turns(-degrees / 360);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        const std::uint16_t* turn = m_turn.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size.width());
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const std::uint32_t place = static_cast<std::uint16_t>(turn[x] + shift);
            line[x] = m_colours[(place * (kTableSize - 1) + 32768) >> 16];
        }
    }
}
