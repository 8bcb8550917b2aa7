/*
 * Asks the X server who owns the screen's compositor selection, or returns the answer a watcher
 * stored with setSeen(), which isActiveAsSeen() prefers over a round trip.
 */
#include "app/panels/Compositor.h"

#include "app/panels/XcbConnection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace Compositor {

bool isActive()
{
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return true;
    return isActive(x);
}

bool isActive(XcbConnection& x)
{
    if (!x.isValid())
        return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(x.screenNumber());
    const uint32_t selection = x.atom(name.c_str(), true);
    // Without an atom there is no selection to ask about, so this counts as no compositor.
    if (!selection)
        return false;
    auto cookie = xcb_get_selection_owner(x.raw(), selection);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(x.raw(), cookie, nullptr);
    // A failed request leaves the reply null, which reads as no owner; free() accepts null.
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

namespace {

std::optional<bool>& seen()
{
    static std::optional<bool> active;
    return active;
}

} // namespace

bool isActiveAsSeen()
{
    return seen() ? *seen() : isActive();
}

void setSeen(std::optional<bool> active)
{
    seen() = active;
}

} // namespace Compositor
