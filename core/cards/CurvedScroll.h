#pragma once

#include "core/cards/ElasticOverscroll.h"

#include <vector>

// Scroll state of one curved list (the message sheet): the offset within the content
// and the spring at its ends. Wheel deltas go through scroll(); the sheet calls step()
// once per frame after updating count and heights, then places rows with BubbleCurve
// from offset and stretch(). A plain value.
struct CurvedScroll {
    double offset = 0;  // kept within 0 and maxOffset()
    ElasticOverscroll elastic;
    int count = 0;               // number of rows
    std::vector<double> heights; // measured row heights; empty means the fixed-height layout

    explicit CurvedScroll(int count = 0) : count(count) { }

    // Largest offset for the current rows (rows 6 points apart).
    [[nodiscard]] double maxOffset() const;

    // Applies one wheel delta; positive dy scrolls toward the top. A delta that would
    // leave the content pins the offset at that end and pushes the whole delta into
    // the spring. A non-finite delta is ignored.
    void scroll(double dy);

    // Lowers the offset when rows went away, then advances the spring by dt seconds.
    // Returns whether the spring still moves.
    bool step(double dt);

    [[nodiscard]] double stretch() const { return elastic.stretch(); }

    friend bool operator==(const CurvedScroll&, const CurvedScroll&) = default;
};
