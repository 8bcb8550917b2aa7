#pragma once

#include "core/model/AppNotification.h"
#include "core/notifications/ClaudeSession.h"

#include <functional>
#include <string>
#include <vector>

// What a click on a notification in the message sheet opens: the link that
// DeepLink::url chooses, or else the notification's app itself. Pure; the
// application hands the target to its workspace.
struct ClickTarget {
    enum class Kind { url, app };

    Kind kind = Kind::app;
    std::string value;      // the URL text, or the app's bundle identifier
    std::string diagnostic; // the log line for while diagnostics are on

    // The target of `notification`; `claudeSessions` is asked only for the
    // assistant's notifications that need the sessions.
    [[nodiscard]] static ClickTarget of(const AppNotification& notification,
                                        const std::function<std::vector<ClaudeSession>()>& claudeSessions);

    friend bool operator==(const ClickTarget&, const ClickTarget&) = default;
};
