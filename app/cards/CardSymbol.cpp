#include "app/cards/CardSymbol.h"

#include "app/view/Symbols.h"

#include <QPainter>

void paintCardSymbol(QPainter& painter, const QRectF& box, const std::string& name, const QColor& colour)
{
    // Posted names may be anything; the table draws its fallback glyph for unknown ones.
    // A 100 kB name is not a symbol's.
    Symbols::paint(painter, box, QString::fromStdString(name.substr(0, 256)), colour);
}
