/*
 * Undoes Qt's own scaling: at 96 dpi, 13.5 pixels become 13.5 * 72 / 96 = 10.125 points, drawn
 * 13.5 pixels high.
 */
#include "app/cards/CardFont.h"

#include "app/panels/PlacementSpace.h"

#include <QGuiApplication>
#include <QScreen>

QFont cardFont(double pixels, QFont::Weight weight)
{
    const QScreen* screen = PlacementSpace::mainScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pixels * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}
