#pragma once

#include "core/setup/SetupStep.h"

#include <optional>
#include <string>
#include <vector>

// Where the desktop's own settings for a setup step live.
namespace SettingsPane {

// The settings link for a step: none for notifications (its grant is a folder
// choice), the accessibility settings for accessibility. The link uses the
// "settings:" scheme of this system; the app opens it with the first of
// launchCommands() that exists on the machine.
[[nodiscard]] std::optional<std::string> url(SetupStep step);

// Commands (program and arguments) that open the step's settings on the common
// desktops, most likely first; empty for notifications.
[[nodiscard]] std::vector<std::vector<std::string>> launchCommands(SetupStep step);

} // namespace SettingsPane
