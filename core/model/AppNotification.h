#pragma once

#include "core/model/Decoded.h"
#include "core/model/HUDWidget.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

// One notification of an app, read from the system's notification database or
// posted with the socket's "notify" command. A plain value:
//     AppNotification{.id = "posted-...", .app = "org.example", .title = "Hi", .date = now}
struct AppNotification {
    std::string id{};                      // unique among the notification model's items
    std::string app{};                     // the app's bundle (desktop-entry) identifier
    std::optional<std::string> appName{};
    std::optional<std::string> title{};
    std::optional<std::string> subtitle{};
    std::optional<std::string> body{};
    double date = 0;                       // delivery time, seconds since 1970
    std::map<std::string, std::string> info{};
    std::optional<std::string> link{};     // URL text; what a click opens

    // The notification as a status card "note-<id>" with a bell.
    [[nodiscard]] HUDWidget pinned() const;

    // Keys in field order: id, app, appName?, title?, subtitle?, body?, date,
    // info, link?. Absent when the date is not finite.
    [[nodiscard]] std::optional<nlohmann::ordered_json> toJson() const;
    // Requires id, app, date (number, seconds since 1970) and info (object of
    // strings); takes the others when present.
    [[nodiscard]] static Decoded<AppNotification> fromJson(const nlohmann::json& object);

    // All nine fields; strings compare by canonical (NFC) equivalence, the
    // date exactly.
    friend bool operator==(const AppNotification& a, const AppNotification& b);
};
