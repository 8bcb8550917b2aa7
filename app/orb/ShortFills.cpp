#include "app/orb/ShortFills.h"

#include "app/panels/PictureSurface.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

void ShortFills::paint(QPainter& painter, const QRectF& bounds, int mostRows,
                       const std::function<void(QPainter&)>& draw)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    auto* picture = static_cast<QImage*>(device);
    const QRect pixels = painter.deviceTransform().mapRect(bounds).toAlignedRect();
    if (pixels.height() <= mostRows) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    const QRect rows(0, pixels.top(), picture->width(), pixels.height());
    const QTransform transform = painter.transform();
    PictureSurface::paintBands(*picture, rows, mostRows, [&](QPainter& band) {
        band.setTransform(transform, true);
        band.setOpacity(painter.opacity());
        band.setRenderHints(painter.renderHints());
        band.setCompositionMode(painter.compositionMode());
        draw(band);
    });
}
