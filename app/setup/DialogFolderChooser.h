#pragma once

#include "app/setup/FolderChooser.h"

// The folder chooser of the desktop session: Qt's own (non-native) file dialog in
// folder mode, so the message can be shown on it and hidden folders listed.
class DialogFolderChooser final : public FolderChooser {
public:
    [[nodiscard]] std::optional<std::string> choose(QWidget* parent, const std::string& message,
                                                    const std::string& prompt,
                                                    const std::string& startFolder) override;
};
