/*
 * Finds where a dragged card would land in a row by comparing its centre with the centres of the
 * other slots, each taken at its full width, gap included.
 */
#include "core/cards/CardOrder.h"

#include <algorithm>
#include <cstddef>

namespace CardOrder {

double leftEdge(std::span<const double> slots, int index)
{
    if (index <= 0)
        return 0;
    const auto end = std::min(static_cast<std::size_t>(index), slots.size());
    double sum = 0;
    for (std::size_t i = 0; i < end; ++i)
        sum += slots[i];
    return sum;
}

int targetIndex(std::span<const double> slots, int index, double startX, double travel)
{
    if (index < 0 || static_cast<std::size_t>(index) >= slots.size())
        return index;
    const auto dragged = static_cast<std::size_t>(index);
    const double centre = startX + travel + slots[dragged] / 2;

    // Left edges of the others as they would stand with the dragged card lifted out.
    int passed = 0;
    double left = 0;
    for (std::size_t j = 0; j < slots.size(); ++j) {
        if (j == dragged)
            continue;
        // With slots of 100, 100 and 100, dragging index 0 by 120 puts its centre at 170; the
        // others' centres are 50 and 150, so both are passed and the result is 2.
        if (left + slots[j] / 2 < centre)
            ++passed;
        left += slots[j];
    }
    return passed;
}

} // namespace CardOrder
