/*
 * Answers what a message sheet shows from the values passed in. The id from appID() feeds appOf()
 * and entriesOf(), and the watched app found feeds title() and emptyText(). placedRows() works
 * apart from these, on row heights alone.
 */
#include "core/cards/MessageSheet.h"

namespace MessageSheet {

std::optional<std::string> appID(bool isOpen, const std::optional<std::string>& selected,
                                 const std::optional<std::string>& lastSelected)
{
    // An open sheet with nothing selected gives no app; the last selection serves only a closed
    // one.
    if (isOpen || selected)
        return selected;
    return lastSelected;
}

std::optional<WatchedApp> appOf(const std::optional<std::string>& app, std::span<const WatchedApp> watched)
{
    if (!app)
        return std::nullopt;
    for (const WatchedApp& w : watched)
        if (w.bundleID == *app)
            return w;
    return std::nullopt;
}

std::vector<NoteGroup::Entry> entriesOf(const std::optional<std::string>& app, std::span<const NoteGroup> groups)
{
    if (!app)
        return {};
    for (const NoteGroup& g : groups)
        if (g.app == *app)
            return g.entries;
    return {};
}

std::string title(const std::optional<WatchedApp>& app)
{
    return app ? app->name : std::string("Messages");
}

std::string emptyText(const std::optional<WatchedApp>& app)
{
    return "Nothing yet.\nWhat " + (app ? app->name : std::string("it")) + " says will gather here.";
}

std::vector<PlacedRow> placedRows(std::span<const double> heights, double offset, double stretch)
{
    const std::vector<double> centres = BubbleCurve::centres(heights, kRowGap);
    std::vector<PlacedRow> rows;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        // The row's distance below the middle of the disc, after scrolling: a larger offset lifts
        // the row, a positive stretch lowers it.
        const double dy = stretch + (centres[i] + BubbleCurve::kTop - offset) - BubbleCurve::kRadius;
        const BubbleCurve::Row row = BubbleCurve::row(dy);
        if (row.opacity <= kHiddenOpacity)
            continue;
        // Keeps the row's original index, since skipped rows make positions in the result differ
        // from those in the entries.
        rows.push_back({i, row});
    }
    return rows;
}

} // namespace MessageSheet
