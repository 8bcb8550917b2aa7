#include "app/view/Fonts.h"

#include <QFontDatabase>
#include <QImage>

#include <cmath>

namespace Fonts {

double defaultDpi()
{
    // A fresh QImage takes Qt's default DPI (the screen's logical DPI, or 96 without one),
    // the same one fonts are resolved against when measured without a device.
    const int dpi = QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiY();
    return dpi > 0 ? dpi : 96;
}

void setSize(QFont& font, double points)
{
    if (!(points > 0) || !std::isfinite(points))
        points = 13;
    font.setPointSizeF(points * 72.0 / defaultDpi());
}

QFont system(double points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    setSize(font, points);
    return font;
}

QFont bold(double points)
{
    return system(points, QFont::Bold);
}

} // namespace Fonts
