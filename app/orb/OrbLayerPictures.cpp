#include "app/orb/OrbLayerPictures.h"

#include "app/view/Fonts.h"
#include "app/view/SystemColors.h"
#include "core/orb/OrbBadge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

QFont OrbLayerPictures::badgeFont()
{
    return Fonts::bold(10);
}

QImage OrbLayerPictures::padded(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage image(picture.width() + 2 * kPadPixels, picture.height() + 2 * kPadPixels,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(picture.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(kPadPixels, kPadPixels) / picture.devicePixelRatio(), picture.deviceIndependentSize()),
                picture);
    return image;
}

QImage OrbLayerPictures::outline(double iconSide, double inset, double reach, double scale)
{
    const double side = iconSide + 2 * reach;
    const int pixels = static_cast<int>(std::ceil(side * scale)) + 2 * kPadPixels;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kPadPixels / scale + reach, kPadPixels / scale + reach);
    painter.setPen(QPen(SystemColors::white(0.95), 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF bounds(0, 0, iconSide, iconSide);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), 9, 9);
    return image;
}

QImage OrbLayerPictures::badge(const std::string& text, double width, double scale)
{
    // Drawn flat once per count: under the icon's perspective the text would otherwise be
    // turned into outlines on every frame.
    const auto frame = OrbBadge::frame(width);
    QImage image(static_cast<int>(std::ceil(frame.width * scale)) + 2 * kPadPixels,
                 static_cast<int>(std::ceil(frame.height * scale)) + 2 * kPadPixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kPadPixels / scale, kPadPixels / scale);
    const QRectF badge(0, 0, frame.width, frame.height);
    painter.setPen(QPen(SystemColors::white(0.9), 1));
    painter.setBrush(SystemColors::red());
    // The border lies inside the badge's bounds.
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    const auto inner = OrbBadge::textFrame(width);
    painter.setPen(SystemColors::white());
    painter.setFont(badgeFont());
    // Set from the top of its frame, like a text layer, not centred in it.
    painter.drawText(QRectF(inner.x, inner.y, inner.width, inner.height), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(text));
    return image;
}

QImage OrbLayerPictures::hubDisc(double side, double scale)
{
    // Its antialiased edge drawn every frame would be dozens of small fills.
    const int pixels = static_cast<int>(std::ceil((side + 2) * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(SystemColors::white(0.5), 0.8));
    p.setBrush(SystemColors::white(0.26));
    const double half = pixels / scale / 2;
    const double r = side / 2;
    p.drawEllipse(QPointF(half, half), r, r);
    return image;
}

QRect OrbLayerPictures::reach(const QImage& picture)
{
    if (picture.depth() != 32)
        return picture.rect();
    int left = picture.width();
    int right = -1;
    int top = picture.height();
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        int first = 0;
        while (first < picture.width() && line[first] == 0)
            ++first;
        if (first == picture.width())
            continue;
        int last = picture.width() - 1;
        while (line[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1).intersected(picture.rect());
}
