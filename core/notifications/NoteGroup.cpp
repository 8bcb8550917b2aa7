/*
 * Decides which notifications count as identical, and derives the older entries and the overall
 * count from a group's entries.
 */
#include "core/notifications/NoteGroup.h"

#include "core/support/TextCompare.h"

#include <optional>

namespace {

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return !a && !b;
    return TextCompare::canonicalEqual(*a, *b);
}

} // namespace

std::vector<NoteGroup::Entry> NoteGroup::earlier() const
{
    // On an empty vector, begin() + 1 would be undefined.
    if (entries.empty())
        return {};
    return { entries.begin() + 1, entries.end() };
}

int NoteGroup::total() const
{
    // Two entries with counts 3 and 1 give 4.
    int sum = 0;
    for (const auto& entry : entries)
        sum += entry.count;
    return sum;
}

bool NoteGroup::sameContent(const AppNotification& a, const AppNotification& b)
{
    return sameText(a.title, b.title) && sameText(a.subtitle, b.subtitle) && sameText(a.body, b.body);
}
