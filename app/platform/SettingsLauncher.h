#pragma once

#include <string>
#include <vector>

// Starts the first of several desktop settings commands (program and arguments)
// whose program is installed, detached from this process. Answers whether one
// started. Programs are looked up on PATH and started directly, never through a
// shell. Main thread.
namespace SettingsLauncher {

[[nodiscard]] bool launchFirstInstalled(const std::vector<std::vector<std::string>>& commands);

} // namespace SettingsLauncher
