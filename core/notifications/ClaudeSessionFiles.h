#pragma once

#include "core/notifications/ClaudeSession.h"

#include <string>
#include <vector>

// Reading of the coding assistant's session files: every file whose name
// begins "local_" and ends ".json" at any depth below the sessions folder.
// Unreadable or malformed files are skipped one by one; a missing folder gives
// no sessions. Read afresh on every call; runs on the caller's thread.
namespace ClaudeSessionFiles {

// HUDPaths::configHome() + "/Claude/claude-code-sessions", where the desktop app keeps its data.
[[nodiscard]] std::string folder();

// The sessions below folder(), or below `root`, in path order.
[[nodiscard]] std::vector<ClaudeSession> load();
[[nodiscard]] std::vector<ClaudeSession> load(const std::string& root);

} // namespace ClaudeSessionFiles
