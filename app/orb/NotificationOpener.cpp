/*
 * Resolves a clicked notification to one target and hands it to the workspace; a target that
 * nothing takes is only logged.
 */
#include "app/orb/NotificationOpener.h"

#include "core/notifications/ClaudeSessionFiles.h"
#include "core/notifications/ClickTarget.h"
#include "app/panels/Workspace.h"
#include "core/support/Log.h"

namespace NotificationOpener {

void open(const AppNotification& notification, Workspace& workspace)
{
    const auto target = ClickTarget::of(notification, [] { return ClaudeSessionFiles::load(); });
    Log::diagnose(target.diagnostic);
    // Each kind other than url takes the app branch, so a new kind would be raised as an app.
    const bool taken = target.kind == ClickTarget::Kind::url ? workspace.openURL(target.value)
                                                             : workspace.raiseOrOpenApp(target.value);
    if (!taken)
        Log::diagnose("nothing took " + target.value);
}

} // namespace NotificationOpener
