#pragma once

#include "app/setup/SetupTexts.h"

#include <QColor>
#include <QRectF>

class QPainter;

// The card's few symbols (folder, pointing hand, check mark, and the hub's drop),
// drawn as outlines of our own into a square: no icon theme needs to be installed.
namespace SetupSymbol {

enum class Weight { regular, bold };

void paint(QPainter& p, SetupTexts::Symbol symbol, const QRectF& box, const QColor& colour, Weight weight);
void paintDrop(QPainter& p, const QRectF& box, const QColor& colour);

} // namespace SetupSymbol
