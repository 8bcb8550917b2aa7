/*
 * Paints the orb back to front from the fixed size kSize: water, glint, rings, hub, drop, rim. The
 * order matters, since the translucent layers blend with whatever is already beneath them. The
 * shadow is a static function that needs no MiniOrb instance and works in the coordinates of the
 * painter it is given.
 */
#include "app/setup/MiniOrb.h"

#include "app/setup/SetupSymbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

MiniOrb::MiniOrb(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MiniOrb::paintShadow(QPainter& p, const QRectF& frame)
{
    // sRGB 40, 110, 190 at opacity 0.3, radius 6, 3 down: a soft disc under the orb.
    const QPointF centre = frame.center() + QPointF(0, 3);
    const double r = frame.width() / 2;
    QRadialGradient shadow(centre, r + 6);
    shadow.setColorAt(0, QColor(40, 110, 190, 77));
    // For a 40-pixel frame r is 20: full colour holds out to 14 of 26 pixels (about 0.54), then
    // fades over the last 12. The frame must be at least 12 wide to keep this stop from going
    // negative.
    shadow.setColorAt((r - 6) / (r + 6), QColor(40, 110, 190, 77));
    shadow.setColorAt(1, QColor(40, 110, 190, 0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(centre, r + 6, r + 6);
    p.restore();
}

void MiniOrb::paintEvent(QPaintEvent*)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = kSize;
    const QPointF c(s / 2, s / 2);
    QPainterPath circle;
    circle.addEllipse(c, s / 2, s / 2);
    p.setClipPath(circle);

    QLinearGradient water(QPointF(0.18 * s, 0), QPointF(0.72 * s, s));
    water.setColorAt(0, QColor(85, 177, 245));
    water.setColorAt(0.5, QColor(68, 164, 234));
    water.setColorAt(1, QColor(58, 148, 214));
    p.setPen(Qt::NoPen);
    p.setBrush(water);
    p.drawEllipse(c, s / 2, s / 2);

    p.setBrush(QColor(191, 224, 249, 153));
    // The glint's left tip lies at (4.5, 6), about 20.9 from the centre, so the clip trims it at
    // the 20-pixel edge.
    p.drawEllipse(c + QPointF(-8, -14), 7.5, 4.5);

    QPen ring(QColor(255, 255, 255, 61), 0.5);
    ring.setDashPattern({4 / 0.5, 2 / 0.5, 1 / 0.5, 3 / 0.5}); // Qt counts dashes in pen widths
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    for (double d : {0.38, 0.6, 0.82})
        p.drawEllipse(c, d * s / 2, d * s / 2);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 51));
    p.drawEllipse(c, 5.5, 5.5);
    p.setPen(QPen(QColor(255, 255, 255, 128), 0.5));
    p.setBrush(Qt::NoBrush);
    // The radius gives up half the pen width, so the stroke's outer edge falls on the edge of the
    // hub disc.
    p.drawEllipse(c, 5.5 - 0.25, 5.5 - 0.25);

    SetupSymbol::paintDrop(p, QRectF(c.x() - 4, c.y() - 4, 8, 8), Qt::white);

    p.setPen(QPen(QColor(255, 255, 255, 71), 0.6));
    p.drawEllipse(c, s / 2 - 0.3, s / 2 - 0.3);
}
