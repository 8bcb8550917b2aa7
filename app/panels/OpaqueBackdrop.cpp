/*
 * Fills a shape, grown past its bounds, in one opaque colour, and tells a view when the
 * compositor's presence has flipped since it last asked.
 */
#include "app/panels/OpaqueBackdrop.h"

#include "app/panels/Compositor.h"

#include <QPainter>
#include <QRectF>

namespace OpaqueBackdrop {

namespace {

// Bounds 10 wide become 15 wide, 2.5 more on either side.
QRectF grown(const QRectF& bounds)
{
    return bounds.adjusted(-kReach, -kReach, kReach, kReach);
}

// Opaque, whatever the painter's opacity and pen, and left as the painter was.
template <typename Fill>
void paintOpaque(QPainter& painter, Fill&& fill)
{
    painter.save();
    painter.setOpacity(1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour());
    // Under a caller's mode such as Clear, the fill would erase instead of cover.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fill();
    painter.restore();
}

} // namespace

QColor colour()
{
    return {226, 233, 238};
}

bool isWanted()
{
    return !Compositor::isActiveAsSeen();
}

// Answers true once per flip, so the caller must act on it then; the next call answers false.
bool Tracker::follow()
{
    const bool wanted = isWanted();
    if (wanted == m_on)
        return false;
    m_on = wanted;
    return true;
}

void paintEllipse(QPainter& painter, const QRectF& bounds)
{
    paintOpaque(painter, [&] { painter.drawEllipse(grown(bounds)); });
}

void paintRect(QPainter& painter, const QRectF& bounds)
{
    paintOpaque(painter, [&] { painter.drawRect(grown(bounds)); });
}

} // namespace OpaqueBackdrop
