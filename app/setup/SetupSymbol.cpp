/*
 * Describes each symbol as a vector path and draws it with the caller's painter. The stroked
 * symbols share a 24-unit square that paint() maps onto the box, while the drop is computed
 * straight from its box and filled. Both drawing functions save and restore the painter, so pen,
 * brush and transform come back as they were.
 */
#include "app/setup/SetupSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace SetupSymbol {

namespace {

// Paths in a 24 x 24 design square.
QPainterPath folder()
{
    QPainterPath path;
    path.moveTo(3, 7);
    path.quadTo(3, 5, 5, 5);
    path.lineTo(9.5, 5);
    path.lineTo(11.5, 7);
    path.lineTo(19, 7);
    path.quadTo(21, 7, 21, 9);
    path.lineTo(21, 17);
    path.quadTo(21, 19, 19, 19);
    path.lineTo(5, 19);
    path.quadTo(3, 19, 3, 17);
    path.closeSubpath();
    // Starts a second subpath for the line across the folder, separate from the closed outline.
    path.moveTo(3, 10);
    path.lineTo(21, 10);
    return path;
}

QPainterPath hand()
{
    // A hand pointing up and to the left: the finger, then the fist.
    QPainterPath path;
    path.moveTo(9, 13);
    path.lineTo(5.5, 5.5);
    path.quadTo(4.8, 3.6, 6.5, 3);
    path.quadTo(8, 2.6, 8.8, 4.2);
    path.lineTo(12, 10.5);
    path.lineTo(12.8, 9.6);
    path.quadTo(14.4, 8.6, 15.4, 10);
    path.quadTo(16.8, 9.2, 17.8, 10.8);
    path.quadTo(19.4, 10.4, 20.2, 12.2);
    path.quadTo(21.6, 15.5, 20.2, 18);
    path.quadTo(18.4, 21.2, 14.5, 21.2);
    path.quadTo(11.2, 21.2, 9.6, 18.6);
    path.lineTo(6.8, 14.2);
    path.quadTo(6.4, 12.6, 7.8, 12.4);
    path.closeSubpath();
    return path;
}

QPainterPath checkmark()
{
    // The path stays open: closing it would draw a third side from the tip back to the start.
    QPainterPath path;
    path.moveTo(4.5, 12.5);
    path.lineTo(9.5, 17.5);
    path.lineTo(19.5, 6.5);
    return path;
}

} // namespace

void paint(QPainter& p, SetupTexts::Symbol symbol, const QRectF& box, const QColor& colour, Weight weight)
{
    // A symbol value outside the three cases leaves the path empty, and nothing is drawn.
    QPainterPath path;
    switch (symbol) {
    case SetupTexts::Symbol::folder: path = folder(); break;
    case SetupTexts::Symbol::hand: path = hand(); break;
    case SetupTexts::Symbol::checkmark: path = checkmark(); break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the offset in the caller's units. A box that is not square
    // would stretch the symbol.
    p.translate(box.topLeft());
    p.scale(box.width() / 24, box.height() / 24);
    // The pen width is in design units and scales with the path: in a 20-pixel box, 2 becomes
    // about 1.7 pixels and 3 becomes 2.5.
    QPen pen(colour, weight == Weight::bold ? 3.0 : 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void paintDrop(QPainter& p, const QRectF& box, const QColor& colour)
{
    // A water drop: a point at the top, round below.
    const double w = box.width();
    const double h = box.height();
    QPainterPath path;
    path.moveTo(box.left() + w / 2, box.top());
    path.cubicTo(box.left() + w * 0.62, box.top() + h * 0.3, box.left() + w * 0.9, box.top() + h * 0.45,
                 box.left() + w * 0.9, box.top() + h * 0.66);
    // Angle 0 is the right-hand end of the ellipse and a negative sweep runs clockwise, so this
    // half turn passes through the bottom and ends at the left, at 0.1 of the width.
    path.arcTo(QRectF(box.left() + w * 0.1, box.top() + h * 0.26, w * 0.8, h * 0.74), 0, -180);
    // The left flank uses the right one's control points mirrored and in reverse order, which
    // brings the outline back to the tip.
    path.cubicTo(box.left() + w * 0.1, box.top() + h * 0.45, box.left() + w * 0.38, box.top() + h * 0.3,
                 box.left() + w / 2, box.top());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

} // namespace SetupSymbol
