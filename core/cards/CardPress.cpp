/*
 * Tells a click from a drag by the pointer's travel since the press began, and moves the panel by
 * that whole travel from its starting origin, so clamping at an edge leaves no lasting error.
 */
#include "core/cards/CardPress.h"

#include <cmath>

std::optional<CardLayout::Point> CardPress::changed(CardLayout::Point pointer, CardLayout::Point origin,
                                                    const CardLayout::Rect& screen)
{
    if (!start) {
        start = pointer;
        startOrigin = origin;
        dragging = false;
    }
    const double dx = pointer.x - start->x;
    const double dy = pointer.y - start->y;
    if (!dragging) {
        // NaN travel never turns a press into a drag.
        if (!(std::hypot(dx, dy) > CardLayout::kClickTravel))
            return std::nullopt;
        // Stays set until the release: a drag brought back to its start still isn't a click.
        dragging = true;
    }
    return CardLayout::clamped({startOrigin.x + dx, startOrigin.y + dy}, screen);
}

bool CardPress::ended()
{
    const bool click = start && !dragging;
    start.reset();
    dragging = false;
    return click;
}
