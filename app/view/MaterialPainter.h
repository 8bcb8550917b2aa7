#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>

// Stand-in for the platform's translucent materials, which blur what lies behind the window:
// X11 compositors other than KWin offer no blur, so a material here is a translucent fill
// with a soft highlight, painted inside `shape`. Glass is clearer and takes a tint (the orb's
// cyan at 22 %); regular is the milky light material of cards and buttons. The window hint
// that asks KWin for a real blur behind belongs to the window, not to this painter.
// Stateless; any thread that owns the painter.
namespace MaterialPainter {

void paintGlass(QPainter& painter, const QPainterPath& shape, const QColor& tint);
void paintRegular(QPainter& painter, const QPainterPath& shape);

} // namespace MaterialPainter
