// The desktop session's side of the setup window.

#include "app/setup/SetupWindow.h"

#include "app/panels/AccessibilityStatus.h"
#include "app/panels/Compositor.h"
#include "app/platform/SettingsLauncher.h"
#include "app/setup/DialogFolderChooser.h"
#include "app/setup/MessageBoxAlert.h"
#include "core/notifications/NotificationAccess.h"
#include "core/notifications/NotificationDatabase.h"
#include "core/notifications/Sandbox.h"

// The lambdas run when the window calls them, so the sandbox, the compositor and accessibility are
// asked anew each time instead of being fixed here.
SetupWindow::Platform SetupWindow::systemPlatform()
{
    Platform platform;
    platform.notificationsReadable = [] { return NotificationAccess::isReadable(NotificationDatabase::defaultPath()); };
    platform.accessibilityEnabled = [] { return AccessibilityStatus::session().isEnabled(); };
    // The signal's bool is dropped, since the listener reads the state again through
    // accessibilityEnabled. The returned Connection must be kept for as long as answers are
    // wanted.
    platform.accessibilityAnswers = [](std::function<void()> answered) {
        return AccessibilityStatus::session().answered.connect([answered = std::move(answered)](bool) { answered(); });
    };
    platform.sandboxed = [] { return Sandbox::isActive(); };
    platform.compositing = [] { return Compositor::isActive(); };
    platform.environment = HUDPaths::processEnvironment();
    platform.notificationFolder = [] { return NotificationAccess::folder(); };
    platform.launchSettings = SettingsLauncher::launchFirstInstalled;
    platform.chooser = std::make_unique<DialogFolderChooser>();
    // Owned through a unique_ptr, which makes Platform move-only; SetupWindow takes it over by
    // std::move.
    platform.alert = std::make_unique<MessageBoxAlert>();
    return platform;
}
