#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

// The symbol images the windows draw by name ("drop", "xmark", "battery.25percent",
// "externaldrive", ...): one table from those names to the desktop's symbolic icons
// (freedesktop names of the Adwaita theme, found on disk by IconThemeLookup and drawn
// from their SVG, so no platform theme is needed), and a few simple glyphs drawn here
// where the theme has nothing that fits. Every image is tinted to one colour (its alpha
// kept), fitted by aspect into the asked size. Posted widgets may name any symbol: a name
// the table does not know, or a theme icon missing from the disk, draws a visible fallback
// glyph (a rounded square with a dot), never nothing. There are no weights: light,
// regular and heavy all draw the theme's one stroke.
//
// Rendered images are cached by name, size, scale and colour. Main thread only.
namespace Symbols {

// The freedesktop icon name for a symbol, or empty when the glyph is drawn here or unknown.
[[nodiscard]] QString themeName(const QString& name);
// Every name of the table, sorted.
[[nodiscard]] std::vector<QString> names();
// True for every name of the table (theme icons and drawn glyphs).
[[nodiscard]] bool isKnown(const QString& name);

// The symbol as an image of size × scale pixels (device pixel ratio `scale`), tinted.
[[nodiscard]] QImage image(const QString& name, QSizeF size, const QColor& color, double scale = 1);

// Draws the symbol fitted by aspect into `rect`, at the painter device's pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

} // namespace Symbols
