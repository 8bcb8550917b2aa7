#pragma once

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
    std::string button; // empty when done: a done row has no button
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

[[nodiscard]] Card card(const SetupStatus& status, Sandboxed sandboxed);

// The folder chooser's message, and the alert for a folder that is not the one.
inline constexpr const char* kChooserMessage
    = "Sorvane reads macOS's list of notifications, on this Mac only. Press Open to allow it.";
inline constexpr const char* kChooserPrompt = "Open";
inline constexpr const char* kWrongFolderMessage = "That is another folder";
inline constexpr const char* kWrongFolderDetail = "Choose the folder called group.com.apple.usernoted: the window opens "
                                                  "on it, so pressing Open at once is enough.";
// When no desktop settings program that knows accessibility is installed.
inline constexpr const char* kNoSettingsMessage = "No accessibility settings found";
inline constexpr const char* kNoSettingsDetail
    = "Turn on assistive technologies in your desktop's accessibility settings (GNOME: Settings, Accessibility; "
      "KDE: System Settings, Accessibility; Xfce: Settings, Accessibility). This window notices it by itself.";

} // namespace SetupTexts
