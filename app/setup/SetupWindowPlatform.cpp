// The desktop session's side of the setup window.

#include "app/setup/SetupWindow.h"

#include "app/platform/AccessibilityStatus.h"
#include "app/platform/SettingsLauncher.h"
#include "app/setup/DialogFolderChooser.h"
#include "app/setup/MessageBoxAlert.h"
#include "core/notifications/NotificationAccess.h"
#include "core/notifications/NotificationDatabase.h"
#include "core/notifications/Sandbox.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Whether a compositing manager owns the _NET_WM_CM_S0 selection. Only X11 can
// have one; everywhere else the window shows without fading.
bool compositorRuns()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const char* name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        if (auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                                        nullptr)) {
            owned = owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
    }
    std::free(atom);
    return owned;
}

} // namespace

SetupWindow::Platform SetupWindow::systemPlatform()
{
    Platform platform;
    platform.notificationsReadable = [] { return NotificationAccess::isReadable(NotificationDatabase::defaultPath()); };
    platform.accessibilityEnabled = [] { return AccessibilityStatus::isEnabled(QDBusConnection::sessionBus()); };
    platform.sandboxed = [] { return Sandbox::isActive(); };
    platform.compositing = compositorRuns;
    platform.environment = HUDPaths::processEnvironment();
    platform.notificationFolder = [] { return NotificationAccess::folder(); };
    platform.launchSettings = SettingsLauncher::launchFirstInstalled;
    platform.chooser = std::make_unique<DialogFolderChooser>();
    platform.alert = std::make_unique<MessageBoxAlert>();
    return platform;
}
