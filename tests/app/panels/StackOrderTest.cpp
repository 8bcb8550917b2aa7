/*
 * Checks, over a table of window stackings listed bottom to top, from which index in our own list
 * raising has to begin so that our windows end up on top and in order.
 */
#include "app/panels/StackOrder.h"

#include <gtest/gtest.h>

#include <vector>

TEST(StackOrderTest, RaisesOnlyWhatStandsOutOfPlace)
{
    // Ours are 1, 2, 3 (bottom to top); 8 and 9 are other programs' windows.
    const std::vector<uint32_t> ours {1, 2, 3};
    const struct {
        const char* name;
        std::vector<uint32_t> stacking;
        // A value of 3, the size of ours, means nothing to raise. For 8, 2, 3, 9, 1 it is 1:
        // window 1 already tops the stack, so raising 2 and then 3 over it is enough.
        std::size_t first;
    } cases[] = {
        {"all on top in order", {8, 9, 1, 2, 3}, 3},
        {"on top of nothing else", {1, 2, 3}, 3},
        {"a window raised above ours", {8, 1, 2, 3, 9}, 0},
        {"a window between ours", {8, 1, 2, 9, 3}, 0},
        {"two of ours swapped", {8, 9, 1, 3, 2}, 1},
        {"the top one not yet there", {8, 9, 1, 2}, 2},
        {"the lowest one raised last", {8, 2, 3, 9, 1}, 1},
        {"the lowest one missing", {8, 9, 2, 3}, 0},
        {"ours below everything", {1, 2, 3, 8, 9}, 0},
        {"nothing stacked", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StackOrder::firstToRaise(c.stacking, ours), c.first);
    }
    EXPECT_EQ(StackOrder::firstToRaise(std::vector<uint32_t> {8, 9}, std::vector<uint32_t> {}), 0U);
}
