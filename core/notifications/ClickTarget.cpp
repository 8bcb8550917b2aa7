/*
 * Wraps the choice of DeepLink::url in a target; value keeps the whole link, while the diagnostic
 * shows it without query or fragment.
 */
#include "core/notifications/ClickTarget.h"

#include "core/notifications/DeepLink.h"

ClickTarget ClickTarget::of(const AppNotification& notification,
                            const std::function<std::vector<ClaudeSession>()>& claudeSessions)
{
    if (auto link = DeepLink::url(notification, claudeSessions))
        return {Kind::url, *link, "opening " + notification.app + " at " + DeepLink::withoutQuery(*link)};
    return {Kind::app, notification.app, "opening " + notification.app + " (no place to go to)"};
}
