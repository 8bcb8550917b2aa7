#pragma once

#include "core/cards/CardLayout.h"

#include <optional>

// One card's press: idle until the first report, then pressed, and dragging once the
// pointer has travelled more than 4 points from where the press began. While it
// drags the panel follows the pointer, kept on the screen. A release from pressed is
// a click (the card's action runs); from dragging it is only the end of a move.
// A plain value in the bottom-left screen space.
struct CardPress {
    std::optional<CardLayout::Point> start; // pointer where the press began; none when idle
    CardLayout::Point startOrigin;          // the panel's origin then
    bool dragging = false;

    // The pointer is down (or moved) at `pointer` while the panel stands at `origin`.
    // Returns the panel's new origin (already clamped to `screen`) once the press is a
    // drag; nothing while it is still a click.
    [[nodiscard]] std::optional<CardLayout::Point> changed(CardLayout::Point pointer, CardLayout::Point origin,
                                                           const CardLayout::Rect& screen);

    // The button went up. Returns whether the press was a click; back to idle either way.
    [[nodiscard]] bool ended();
};
