/*
 * Goes through the possible links in a fixed order and stops at the first step that decides. The
 * sessions callback runs only after the notification's own link, its app and its sessionId have
 * left the question open.
 */
#include "core/notifications/DeepLink.h"

#include "core/model/AppNotification.h"
#include "core/notifications/ClaudeSessions.h"
#include "core/support/Utf8.h"

namespace DeepLink {

std::optional<std::string> url(const AppNotification& notification,
                               const std::function<std::vector<ClaudeSession>()>& claudeSessions)
{
    if (notification.link)
        return notification.link;
    if (notification.app != claudeBundleID)
        return std::nullopt;
    // An id that is refused here falls through to the title match.
    if (const auto id = notification.info.find("sessionId"); id != notification.info.end())
        if (auto link = ClaudeSessions::urlForSessionID(id->second))
            return link;
    // Calling an empty std::function would throw, so it counts as having no sessions.
    const auto sessions = claudeSessions ? claudeSessions() : std::vector<ClaudeSession>{};
    if (const auto session = ClaudeSessions::match(notification.title, sessions))
        return ClaudeSessions::url(*session); // absent for an id the pattern refuses; no further step
    if (Utf8::containsIgnoringCase(notification.body.value_or(""), "waiting for your input"))
        return ClaudeSessions::anyWaiting();
    return std::nullopt;
}

std::string withoutQuery(std::string_view link)
{
    // Neither "?" nor "#" may stand unescaped before the query in a URI.
    return std::string(link.substr(0, link.find_first_of("?#")));
}

} // namespace DeepLink
