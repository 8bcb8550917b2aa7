#pragma once

#include "app/panels/AppResolver.h"
#include "app/panels/WindowInfo.h"
#include "app/panels/Workspace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The freedesktop workspace: URLs through QDesktopServices (xdg-open and the
// portal underneath), apps through GIO's desktop entries, found by the id
// "<bundleID>.desktop" and launched without files.
//
// Bringing an app forward looks for a window of it first, named by the drop's rules
// (AppResolver::appOf: application-ID property, systemd scope, WM_CLASS), and asks the
// window manager to activate the frontmost one, on the current desktop first; only an
// app with no window is launched. Reading the windows costs round trips to the X server,
// made only when the user asked for an app, never at rest. Main thread only.
class WorkspaceLinux final : public Workspace {
public:
    // What raising needs of the desktop; the shell hands in the X11 ones.
    struct Windows {
        // `naming.windows` lists the windows front to back; the rest names their apps.
        AppResolver::Platform naming;
        // Asks the window manager to bring the window forward (and out of its icon).
        std::function<bool(uint32_t window)> activate;
        int64_t ownPID = 0;
    };
    using Launch = std::function<bool(const std::string& bundleID)>;

    // Sees no windows: bringing an app forward launches it.
    WorkspaceLinux();
    explicit WorkspaceLinux(Windows windows, Launch launch = launchEntry);

    [[nodiscard]] bool openURL(const std::string& url) override;
    [[nodiscard]] bool openApp(const std::string& bundleID) override;
    [[nodiscard]] bool raiseOrOpenApp(const std::string& bundleID) override;

    // The window to activate for the app: its frontmost window of the normal or dialog
    // type on the current desktop, else its frontmost one on any desktop; minimised ones
    // count. None when the app has no such window; windows of `ownPID` never count.
    [[nodiscard]] static std::optional<uint32_t> windowOf(const std::string& bundleID,
                                                          const std::vector<WindowInfo>& frontToBack, int64_t ownPID,
                                                          const AppResolver::Platform& naming);
    // Launches the desktop entry "<bundleID>.desktop" through GIO.
    [[nodiscard]] static bool launchEntry(const std::string& bundleID);

private:
    std::optional<Windows> m_windows;
    Launch m_launch;
};
