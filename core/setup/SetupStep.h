#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A permission the setup window asks the user for.
//  notifications: the folder of the notification store, so it can be read (required).
//  accessibility: trust for Accessibility, so a drop can land on a Dock icon (optional).
enum class SetupStep { notifications, accessibility };

// Every step in the order every list of steps follows.
inline constexpr std::array<SetupStep, 2> kAllSetupSteps{SetupStep::notifications, SetupStep::accessibility};

[[nodiscard]] constexpr std::string_view rawValue(SetupStep step)
{
    return step == SetupStep::notifications ? "notifications" : "accessibility";
}

// Exact, case-sensitive match of the raw value; anything else is no step.
[[nodiscard]] constexpr std::optional<SetupStep> setupStepFromRaw(std::string_view raw)
{
    for (SetupStep step : kAllSetupSteps)
        if (rawValue(step) == raw)
            return step;
    return std::nullopt;
}

[[nodiscard]] constexpr bool isRequired(SetupStep step)
{
    return step == SetupStep::notifications;
}

// Steps hash by their raw text.
template<>
struct std::hash<SetupStep> {
    std::size_t operator()(SetupStep step) const noexcept { return std::hash<std::string_view>()(rawValue(step)); }
};
