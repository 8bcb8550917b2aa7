#include "app/orb/ShortFills.h"

#include "app/panels/PictureSurface.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Pixel rows beyond this are not whole numbers a picture's rows can hold.
constexpr double kFar = 1 << 24;

} // namespace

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
    const QRectF mapped = painter.deviceTransform().mapRect(bounds);
    // A turn that throws the piece far off (or nowhere: not a number) is banded
    // across the whole picture, where it may still show.
    const bool near = std::isfinite(mapped.top()) && std::isfinite(mapped.bottom()) && mapped.top() > -kFar
        && mapped.bottom() < kFar;
    const QRect pixels = near ? mapped.toAlignedRect() : picture->rect();
    if (near && pixels.height() <= mostRows) {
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
