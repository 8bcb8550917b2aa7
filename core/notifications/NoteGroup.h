#pragma once

#include "core/model/AppNotification.h"

#include <string>
#include <vector>

// One app's notifications as the message sheet lists them: identical notifications
// (same title, subtitle and body) collapsed into one entry with a count. Made by
// Bubble::groups(); a plain value.
struct NoteGroup {
    struct Entry {
        AppNotification note; // the newest of the identical notifications
        int count = 1;        // how many it stands for, at least 1

        [[nodiscard]] const std::string& id() const { return note.id; }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string app;            // bundle identifier; the group's identity
    std::string appName;
    std::vector<Entry> entries; // newest first, never empty when made by Bubble::groups()

    // Precondition: entries is not empty.
    [[nodiscard]] const Entry& latest() const { return entries.front(); }
    [[nodiscard]] std::vector<Entry> earlier() const;
    [[nodiscard]] int total() const;

    // Whether two notifications collapse into one entry: the same title, subtitle and
    // body, each absent only equal to absent and text compared as text.
    [[nodiscard]] static bool sameContent(const AppNotification& a, const AppNotification& b);

    friend bool operator==(const NoteGroup&, const NoteGroup&) = default;
};
