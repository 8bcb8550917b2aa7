#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AppNotification;
struct ClaudeSession;

// What a clicked notification opens (which links it may carry at all is
// core/model/LinkFilter.h). Pure functions.
namespace DeepLink {

// The bundle identifier of the coding assistant's desktop app.
inline constexpr std::string_view claudeBundleID = "com.anthropic.claudefordesktop";

// What a click on the notification opens: its own link; for the assistant's
// notifications the continue-session link of the session named in its info or
// matched by its title, else the needs-input link when the body says it waits
// for input; otherwise nothing (the app itself is then opened). The sessions
// function is called only when they are needed, at most once.
[[nodiscard]] std::optional<std::string> url(const AppNotification& notification,
                                             const std::function<std::vector<ClaudeSession>()>& claudeSessions);

// The link as a log line may show it: without its query and fragment, which may
// carry tokens ("https://x.org/a?token=1#f" gives "https://x.org/a").
[[nodiscard]] std::string withoutQuery(std::string_view link);

} // namespace DeepLink
