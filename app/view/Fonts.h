#pragma once

#include <QFont>

// The system font at a size in points, where one point is one logical pixel on every
// paint device. Qt's own point sizes go through the screen's DPI (13.5 "pt" would be 18 px
// at 96 dpi); these helpers convert, so text measured with QFontMetricsF or QTextLayout
// without a device matches what a QPainter draws on a widget or a QImage. Pure functions
// (main thread: they read the default DPI of the application).
namespace Fonts {

[[nodiscard]] QFont system(double points, QFont::Weight weight = QFont::Normal);
[[nodiscard]] QFont bold(double points);
// Makes `font` draw at `points` logical pixels (fractional sizes allowed).
void setSize(QFont& font, double points);
// The DPI that QFont's point sizes are resolved against by default (96 when unknown).
[[nodiscard]] double defaultDpi();

} // namespace Fonts
