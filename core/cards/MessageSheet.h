#pragma once

#include "core/cards/BubbleCurve.h"
#include "core/notifications/NoteGroup.h"
#include "core/notifications/WatchedApp.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// What the message sheet shows, as pure rules: which app (a closing sheet keeps showing
// the one it showed), that app's watched entry and grouped notifications, the title and
// the empty text, and where each row of given heights stands on the curve. The app's
// view draws from these; nothing here measures text or keeps state.
namespace MessageSheet {

inline constexpr double kDisc = 240;       // the disc's side
inline constexpr double kMargin = 48;      // panel margin on every side of the disc
inline constexpr double kPanel = 336;      // the sheet panel's side
inline constexpr double kRowGap = 6;
inline constexpr double kRowWidth = 216;
inline constexpr double kHiddenOpacity = 0.001; // a row at or below this is not built

// The app the sheet shows: the selected one while open; while closed the selected one,
// else the last selected.
[[nodiscard]] std::optional<std::string> appID(bool isOpen, const std::optional<std::string>& selected,
                                               const std::optional<std::string>& lastSelected);

// The first watched app whose id equals `app` exactly.
[[nodiscard]] std::optional<WatchedApp> appOf(const std::optional<std::string>& app,
                                              std::span<const WatchedApp> watched);

// The entries of the first group whose app equals `app` exactly; empty without one.
[[nodiscard]] std::vector<NoteGroup::Entry> entriesOf(const std::optional<std::string>& app,
                                                      std::span<const NoteGroup> groups);

// The title: the app's name, or "Messages" without a watched app.
[[nodiscard]] std::string title(const std::optional<WatchedApp>& app);

// The text of an empty sheet, naming the app or "it".
[[nodiscard]] std::string emptyText(const std::optional<WatchedApp>& app);

// One row as placed: its index in the entries and its place on the curve.
struct PlacedRow {
    std::size_t index = 0;
    BubbleCurve::Row row;
    friend bool operator==(const PlacedRow&, const PlacedRow&) = default;
};

// The rows that are built for these heights at this scroll offset and stretch: every
// row but those faded to 0.001 or less. Their centres in the 240-point list area are
// (120, row.dy + 120).
[[nodiscard]] std::vector<PlacedRow> placedRows(std::span<const double> heights, double offset, double stretch);

} // namespace MessageSheet
