/*
 * Maps a setup step to a settings link and to candidate commands, each listed as a program
 * followed by its arguments. Only accessibility has either; any other step gives nullopt and an
 * empty list.
 */
#include "core/setup/SettingsPane.h"

namespace SettingsPane {

namespace {

constexpr const char* kAccessibilityLink = "settings:accessibility";

} // namespace

std::optional<std::string> url(SetupStep step)
{
    if (step == SetupStep::accessibility)
        return kAccessibilityLink;
    return std::nullopt;
}

std::vector<std::vector<std::string>> launchCommands(SetupStep step)
{
    if (step != SetupStep::accessibility)
        return {};
    return {
        {"gnome-control-center", "universal-access"},
        {"systemsettings", "kcm_access"},
        {"systemsettings5", "kcm_access"},
        {"xfce4-accessibility-settings"},
    };
}

} // namespace SettingsPane
