#include "app/platform/WorkspaceLinux.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <gio/gdesktopappinfo.h>

bool WorkspaceLinux::openURL(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

bool WorkspaceLinux::openApp(const std::string& bundleID)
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
    if (error)
        g_error_free(error);
    g_object_unref(info);
    return launched != FALSE;
}
