#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AppNotification;
struct ClaudeSession;

// Links of notifications: which ones a notification may carry, and what a
// clicked notification opens. Pure functions.
namespace DeepLink {

// The link text of a posted notification when it parses as a URL (RFC 3986)
// whose scheme, in any case, is https, http, message, mailto, claude or tg,
// or a file URL whose path ends in ".eml" (any case); otherwise absent.
[[nodiscard]] std::optional<std::string> allowedLink(std::string_view text);

// The bundle identifier of the coding assistant's desktop app.
inline constexpr std::string_view claudeBundleID = "com.anthropic.claudefordesktop";

// What a click on the notification opens: its own link; for the assistant's
// notifications the continue-session link of the session named in its info or
// matched by its title, else the needs-input link when the body says it waits
// for input; otherwise nothing (the app itself is then opened). The sessions
// function is called only when they are needed, at most once.
// Defined in DeepLinkUrl.cpp.
[[nodiscard]] std::optional<std::string> url(const AppNotification& notification,
                                             const std::function<std::vector<ClaudeSession>()>& claudeSessions);

} // namespace DeepLink
