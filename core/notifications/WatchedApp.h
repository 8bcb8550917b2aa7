#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// An app the user watches. Identity is `bundleID` (compared without regard to case
// by the notification model); equality compares both fields exactly.
// JSON: {"bundleID": "...", "name": "..."}, both keys required strings.
struct WatchedApp {
    std::string bundleID; // the app's bundle (desktop-entry) identifier, as the user first spelled it
    std::string name;     // display name

    // Absent when a key is missing or not a string; other keys are ignored.
    [[nodiscard]] static std::optional<WatchedApp> fromJson(const nlohmann::json& object);
    [[nodiscard]] nlohmann::json toJson() const;

    friend bool operator==(const WatchedApp&, const WatchedApp&) = default;
};
