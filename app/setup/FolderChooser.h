#pragma once

#include <optional>
#include <string>

class QWidget;

// Asks the user for one folder: a modal chooser opening at `startFolder` with
// hidden files shown, `message` on it and `prompt` on its accept button. Answers the
// chosen path, or nothing when the user cancels. Main thread only; it may run a
// nested event loop, during which timers keep firing.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    [[nodiscard]] virtual std::optional<std::string> choose(QWidget* parent, const std::string& message,
                                                            const std::string& prompt,
                                                            const std::string& startFolder) = 0;
};
