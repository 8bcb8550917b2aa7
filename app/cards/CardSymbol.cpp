#include "app/cards/CardSymbol.h"

#include <QPainter>
#include <QPen>

void paintCardSymbol(QPainter& painter, const QRectF& box, const std::string& name, const QColor& colour)
{
    (void)name;
    // A plain ring until the symbol table is in.
    painter.save();
    painter.setPen(QPen(colour, box.width() * 0.08));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(box.width() * 0.15, box.height() * 0.15, -box.width() * 0.15, -box.height() * 0.15));
    painter.restore();
}
