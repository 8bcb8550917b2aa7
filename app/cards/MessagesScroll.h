#pragma once

#include "core/cards/CurvedScroll.h"

#include <optional>

// The message sheet's scroll state, shared by reference between the bar (which feeds it
// the sheet panel's wheel deltas) and the sheet (which steps it every frame and resets
// it). Changing it redraws nothing by itself. Main thread only.
struct MessagesScroll {
    CurvedScroll state{0};
    // The previous frame's media time (seconds); none at first and after a reset.
    std::optional<double> last;
};
