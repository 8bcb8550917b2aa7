/*
 * Supplies the orb's pictures as functions of the window's scale, so they are rendered for it
 * rather than stretched.
 */
#include "app/orb/OrbArt.h"

#include "app/panels/AppIcons.h"
#include "app/view/Symbols.h"

#include <QIcon>
#include <QPixmap>

#include <cmath>

namespace {

constexpr double kIconPoints = 61.2;
constexpr double kGlyphPoints = 14.45;

QImage iconImage(const std::string& bundleID, double scale)
{
    // A zero, negative, infinite or NaN scale gives a null image before an icon is looked up.
    if (!(scale > 0) || !std::isfinite(scale))
        return {};
    const QIcon icon = AppIcons::icon(bundleID);
    // Rounded up, 61.2 becomes 62 points, so the size asked for is not below the square: 124
    // pixels at scale 2.
    const int side = static_cast<int>(std::ceil(kIconPoints));
    // The icon's own size choice at the window's scale, fitted by aspect later.
    QImage image = icon.pixmap(QSize(side, side), scale).toImage();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace

OrbLayers::Art OrbArt::desktop()
{
    return { &iconImage, [](double scale) {
                return Symbols::image(QStringLiteral("drop"), QSizeF(kGlyphPoints, kGlyphPoints), Qt::white, scale);
            } };
}
