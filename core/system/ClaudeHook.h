#pragma once

#include "core/model/Command.h"

#include <optional>
#include <string>
#include <string_view>

// Turns one hook event of the coding assistant (a JSON object) into at most one
// command: a card while a session waits for the user ("Notification"), a card
// when it finished ("Stop"), the removal of that card when the user is back at
// work ("UserPromptSubmit", "PostToolUse", "SessionEnd"). One card per session,
// id "claude-" + session id, living twelve hours unless removed. Stateless; any
// thread. Malformed input, a missing event name or session id, or an event not
// named above give no command, never an exception.
namespace ClaudeHook {

inline constexpr double kTTL = 43200.0;

struct Names {
    std::string project{};              // the card's title
    std::optional<std::string> place{}; // a worktree inside the project, when the session runs in one

    friend bool operator==(const Names&, const Names&) = default;
};

[[nodiscard]] std::optional<Command> command(std::string_view hookJSON);

// The title and place for a working directory: a worktree made by the assistant
// (.../app/.claude/worktrees/fix-login) gives ("app", "fix-login"); any other
// directory its last component; none, "" or "/" give "Claude".
[[nodiscard]] Names names(const std::optional<std::string>& cwd);

} // namespace ClaudeHook
