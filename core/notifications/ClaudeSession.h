#pragma once

#include <string>

// One session file of the coding assistant's desktop app.
struct ClaudeSession {
    std::string id;          // always begins "local_"
    std::string title;       // as the assistant shows it
    double lastActivity = 0; // only its order is used
    bool archived = false;

    friend bool operator==(const ClaudeSession&, const ClaudeSession&) = default;
};
