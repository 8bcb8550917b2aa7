/*
 * Opens URLs and apps, and brings an app's existing window forward where it can. raiseOrOpenApp()
 * lets windowOf() choose from the current window list, hands the choice to the activate callback,
 * and falls back to openApp() and its launcher. Both callbacks come in through the constructor;
 * the default one has a launcher but no windows.
 */
#include "app/platform/WorkspaceLinux.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <gio/gdesktopappinfo.h>

#include <utility>

WorkspaceLinux::WorkspaceLinux()
    : m_launch(launchEntry)
{
}

WorkspaceLinux::WorkspaceLinux(Windows windows, Launch launch)
    : m_windows(std::move(windows))
    , m_launch(std::move(launch))
{
}

bool WorkspaceLinux::openURL(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Text such as "notes.txt" parses as a valid relative URL, so the scheme is tested separately.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

bool WorkspaceLinux::openApp(const std::string& bundleID)
{
    return m_launch && m_launch(bundleID);
}

bool WorkspaceLinux::raiseOrOpenApp(const std::string& bundleID)
{
    // Calling an empty std::function throws, so both are tested before use.
    if (m_windows && m_windows->naming.windows && m_windows->activate && !bundleID.empty()) {
        const auto window = windowOf(bundleID, m_windows->naming.windows(), m_windows->ownPID, m_windows->naming);
        // A window the window manager would not take (gone meanwhile) leaves the launch.
        if (window && m_windows->activate(*window))
            return true;
    }
    return openApp(bundleID);
}

std::optional<uint32_t> WorkspaceLinux::windowOf(const std::string& bundleID, const std::vector<WindowInfo>& frontToBack,
                                                 int64_t ownPID, const AppResolver::Platform& naming)
{
    // With matching windows 7 and 9 on another desktop and 12 on the current one, front to back, 7
    // is remembered, 9 skipped and 12 returned; without 12 the answer is 7.
    std::optional<uint32_t> elsewhere;
    for (const WindowInfo& window : frontToBack) {
        if (window.type != WindowInfo::Type::Normal && window.type != WindowInfo::Type::Dialog)
            continue;
        // A window that states no pid stays a candidate.
        if (window.pid && *window.pid == ownPID)
            continue;
        // A further window from another desktop cannot change the answer, so its app is not looked
        // up.
        if (elsewhere && !window.onCurrentDesktop)
            continue;
        const auto app = AppResolver::appOf(window, naming);
        if (!app || app->bundleID != bundleID)
            continue;
        if (window.onCurrentDesktop)
            return window.id;
        elsewhere = window.id;
    }
    return elsewhere;
}

bool WorkspaceLinux::launchEntry(const std::string& bundleID)
{
    // A desktop-entry id never holds a path; refuse anything that would look elsewhere.
    if (bundleID.empty() || bundleID.find('/') != std::string::npos)
        return false;
    const std::string desktopID = bundleID + ".desktop";
    GDesktopAppInfo* info = g_desktop_app_info_new(desktopID.c_str());
    if (!info)
        return false;
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    // GIO hands over ownership of the error on failure.
    if (error)
        g_error_free(error);
    g_object_unref(info);
    return launched != FALSE;
}
