#include "app/cards/SheetGlass.h"

#include "core/cards/MessageSheet.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace SheetGlass {

namespace {

constexpr double kPanel = MessageSheet::kPanel;
constexpr double kDisc = MessageSheet::kDisc;
constexpr double kRadius = kDisc / 2;

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

QColor shade(int r, int g, int b, double alpha)
{
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QImage blank(double side, double ratio)
{
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

Layers draw(double ratio)
{
    Layers layers{blank(kPanel, ratio), blank(kPanel, ratio), blank(kDisc, ratio)};
    const QPointF centre(kPanel / 2, kPanel / 2);
    {
        QPainter p(&layers.surface);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);

        // The shadow: radius 18, 10 points down, standing in for a blur of the disc.
        const QPointF shadowCentre = centre + QPointF(0, 10);
        const double outer = kRadius + 18;
        QRadialGradient shadow(shadowCentre, outer);
        shadow.setColorAt(0, shade(20, 60, 120, 0.24));
        shadow.setColorAt((kRadius - 18) / outer, shade(20, 60, 120, 0.24));
        shadow.setColorAt(kRadius / outer, shade(20, 60, 120, 0.12));
        shadow.setColorAt(1, shade(20, 60, 120, 0));
        p.setBrush(shadow);
        p.drawEllipse(shadowCentre, outer, outer);

        // Glass stand-in, then the milky gradient.
        p.setBrush(shade(222, 236, 250, 0.55));
        p.drawEllipse(centre, kRadius, kRadius);
        QLinearGradient milk(centre - QPointF(kRadius, kRadius), centre + QPointF(kRadius, kRadius));
        milk.setColorAt(0, white(0.82));
        milk.setColorAt(1, white(0.46));
        p.setBrush(milk);
        p.drawEllipse(centre, kRadius, kRadius);

        // The bright inner rim: a 6-point white stroke on the edge, blurred by 5 and
        // moved 3 down, seen inside the disc only.
        const QPointF rimCentre = centre + QPointF(0, 3);
        QRadialGradient rim(rimCentre, kRadius + 12);
        const double span = kRadius + 12;
        rim.setColorAt((kRadius - 3 - 5) / span, white(0));
        rim.setColorAt((kRadius - 3) / span, white(0.6));
        rim.setColorAt(kRadius / span, white(0.9));
        rim.setColorAt(1, white(0.9));
        p.setBrush(rim);
        p.drawEllipse(centre, kRadius, kRadius);

        // The faint blue glow along the upper inside: a 36-point stroke blurred by 20,
        // moved 18 up.
        const QPointF glowCentre = centre - QPointF(0, 18);
        const double reach = kRadius + 40;
        QRadialGradient glow(glowCentre, reach);
        glow.setColorAt((kRadius - 18 - 20) / reach, shade(47, 123, 255, 0));
        glow.setColorAt((kRadius - 18) / reach, shade(47, 123, 255, 0.16));
        glow.setColorAt(kRadius / reach, shade(47, 123, 255, 0.22));
        glow.setColorAt(1, shade(47, 123, 255, 0.22));
        p.setBrush(glow);
        p.drawEllipse(centre, kRadius, kRadius);
    }
    // The rim line, inside the edge, goes over the rows.
    {
        QPainter p(&layers.rim);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(white(0.92), 1));
        p.drawEllipse(centre, kRadius - 0.5, kRadius - 0.5);
    }
    {
        QPainter p(&layers.mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 0, kDisc, kDisc));
    }
    return layers;
}

} // namespace SheetGlass
