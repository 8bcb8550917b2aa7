#pragma once

#include "core/notifications/RecordingState.h"
#include "core/setup/SetupStatus.h"
#include "core/setup/SetupStep.h"

#include <string>
#include <vector>

// The words of the setup card for a status: its title and subtitle, the step rows
// it shows and the bar's button. Pure; the view only lays them out.
namespace SetupTexts {

// A drawn symbol of a row.
enum class Symbol { folder, hand, checkmark };

struct Row {
    SetupStep step = SetupStep::notifications;
    bool done = false;
    Symbol symbol = Symbol::folder;
    std::string name;
    std::string detail;
    std::string button; // empty when done or when there is nothing to press yet
    friend bool operator==(const Row&, const Row&) = default;
};

struct Card {
    std::string title;
    std::string subtitle;
    std::vector<Row> rows;
    std::string barButton;
    bool barProminent = false;
    friend bool operator==(const Card&, const Card&) = default;
};

// The accessibility row shows only outside the sandbox.
enum class Sandboxed { no, yes };

// The notifications row speaks of `recording` while the step is not done: connecting,
// or the cause of the failure and its remedy with "Try Again".
[[nodiscard]] Card card(const SetupStatus& status, Sandboxed sandboxed, const RecordingState& recording);

inline constexpr const char* kTryAgain = "Try Again";
// When no desktop settings program that knows accessibility is installed.
inline constexpr const char* kNoSettingsMessage = "No accessibility settings found";
inline constexpr const char* kNoSettingsDetail
    = "Turn on assistive technologies in your desktop's accessibility settings (GNOME: Settings, Accessibility; "
      "KDE: System Settings, Accessibility; Xfce: Settings, Accessibility). This window notices it by itself.";

} // namespace SetupTexts
