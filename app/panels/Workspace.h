#pragma once

#include <string>

// What the system asks of the desktop to open things: a URL in the app that
// handles its scheme, and an app by its identifier (on Linux the desktop-entry
// id, the counterpart of a bundle identifier). Answers whether the desktop
// took the request; callers may ignore it. Main thread only.
class Workspace {
public:
    virtual ~Workspace() = default;
    [[nodiscard]] virtual bool openURL(const std::string& url) = 0;
    // Nothing happens, and false comes back, when no such app is installed.
    [[nodiscard]] virtual bool openApp(const std::string& bundleID) = 0;
    // Brings the app forward: a window of it that is open is activated, and only when it
    // has none is the app opened as `openApp` does. A workspace that sees no windows just
    // opens it.
    [[nodiscard]] virtual bool raiseOrOpenApp(const std::string& bundleID) { return openApp(bundleID); }
};
