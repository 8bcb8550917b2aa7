#pragma once

#include "app/panels/Workspace.h"

// The freedesktop workspace: URLs through QDesktopServices (xdg-open and the
// portal underneath), apps through GIO's desktop entries, found by the id
// "<bundleID>.desktop" and launched without files.
class WorkspaceLinux final : public Workspace {
public:
    [[nodiscard]] bool openURL(const std::string& url) override;
    [[nodiscard]] bool openApp(const std::string& bundleID) override;
};
