#pragma once

#include "core/system/FileProgressSnapshot.h"
#include "core/model/HUDWidget.h"

#include <optional>
#include <string>

// The texts and symbols of the copy and download cards. Pure.
namespace CopyWidgets {

// How long an operation must have been followed before its first card.
inline constexpr double kMinimumSeconds = 1.0;
inline constexpr double kRunningLinger = 60.0;
inline constexpr double kStoppedLinger = 8.0;
// At this progress or more an ending operation counts as done, else as stopped.
inline constexpr double kDoneAt = 0.9;

struct Verb {
    std::string title{};  // "Copying", "Unpacking", "Renaming items"
    std::string symbol{}; // "doc.on.doc", "gearshape"
    bool goesToFolder = false; // the card names the folder ("to Desktop")

    friend bool operator==(const Verb&, const Verb&) = default;
};

// The verb of a file operation kind, with "NSProgressFileOperationKind" removed
// wherever it occurs; an unknown kind is split at its capitals ("FooBar" gives
// "Foo bar"), no kind gives "Working on".
[[nodiscard]] Verb verb(const std::optional<std::string>& kind);

// The file's name: fileName when not empty, else the text between the first
// opening curly quote of the description and the next closing one, when not empty.
[[nodiscard]] std::optional<std::string> name(const FileProgressSnapshot& snapshot);

// The card while the operation runs: Copying “Holiday.mov”, 1.5 MB of 3.0 MB · to Desktop.
[[nodiscard]] HUDWidget widget(const std::string& id, const FileProgressSnapshot& snapshot);

// The card when the operation ends: "Done" at 90 % or more, else "Stopped" with
// the percent reached.
[[nodiscard]] HUDWidget finished(const std::string& id, const FileProgressSnapshot& snapshot);

} // namespace CopyWidgets
