#include "app/panels/StackOrder.h"

#include <algorithm>

std::size_t StackOrder::firstToRaise(std::span<const uint32_t> stacking, std::span<const uint32_t> wanted)
{
    if (wanted.empty())
        return 0;
    const auto first = std::find(stacking.begin(), stacking.end(), wanted.front());
    if (first == stacking.end())
        return 0;
    // The run of our windows in order from the lowest one up; what the run misses is raised.
    const std::size_t at = std::size_t(first - stacking.begin());
    std::size_t matched = 0;
    while (matched < wanted.size() && at + matched < stacking.size() && stacking[at + matched] == wanted[matched])
        ++matched;
    // Anything above the run that is not raised after it would stay above our windows.
    for (std::size_t i = at + matched; i < stacking.size(); ++i)
        if (std::find(wanted.begin() + std::ptrdiff_t(matched), wanted.end(), stacking[i]) == wanted.end())
            return 0;
    return matched;
}
