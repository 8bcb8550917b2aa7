#pragma once

#include <QColor>
#include <QRectF>

#include <string>

class QPainter;

// Draws a named symbol of a card's face, tinted, fitted into `box`. Unknown names get
// the fallback glyph. Main thread.
void paintCardSymbol(QPainter& painter, const QRectF& box, const std::string& name, const QColor& colour);
