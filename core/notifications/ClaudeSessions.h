#pragma once

#include "core/notifications/ClaudeSession.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The coding assistant's sessions and its two deep links (scheme "claude"):
// the continue-session link with one query item `session`, and the link to
// the sessions that wait for the user's input. Pure functions.
namespace ClaudeSessions {

// One session file's bytes: a JSON object with "sessionId" (a string that
// begins "local_") and "title" (a string); "lastActivityAt" (number, else 0)
// and "isArchived" (boolean, else false) are optional. Nothing otherwise.
[[nodiscard]] std::optional<ClaudeSession> parse(std::string_view bytes);

// The session that is not archived and whose title equals `title` when both
// are trimmed and lower-cased; the latest activity wins, the first of equals.
[[nodiscard]] std::optional<ClaudeSession> match(const std::optional<std::string>& title,
                                                 const std::vector<ClaudeSession>& sessions);

// "local_" and then 1 to 64 ASCII letters, digits or hyphens, nothing else.
[[nodiscard]] bool isValidID(std::string_view id);

// The continue-session link of a session, or of an id; nothing for an invalid id.
[[nodiscard]] std::optional<std::string> url(const ClaudeSession& session);
[[nodiscard]] std::optional<std::string> urlForSessionID(std::string_view id);

// The link to the sessions that wait for the user's input.
[[nodiscard]] const std::string& anyWaiting();

} // namespace ClaudeSessions
