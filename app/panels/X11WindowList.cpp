/*
 * Builds a snapshot of the window manager's clients, front window first, from the stacking list on
 * the root and the properties of each window in it. The helpers each read one part and leave it at
 * its default when the property is missing. Attribute, geometry and position requests each wait
 * for their reply, so the cost grows with the number of windows, and a window can vanish between
 * two of them. Without a valid connection or a usable list the result is empty.
 */
#include "app/panels/X11WindowList.h"

#include "app/panels/XcbConnection.h"

#include <QByteArrayList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace X11WindowList {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// More windows than any desktop holds; a longer list is malformed.
constexpr std::size_t kMaxWindows = 4096;

// Owns one xcb reply, which the caller has to free, so that early returns do not leak it; a null
// reply is fine. It must not be copied, as both copies would free the same reply.
template <typename T> struct Freed {
    T* reply = nullptr;
    ~Freed() { std::free(reply); }
};

// The two NUL-separated strings of WM_CLASS.
void readClass(XcbConnection& x, uint32_t window, WindowInfo& info)
{
    const auto bytes = x.bytes(window, "WM_CLASS");
    if (!bytes)
        return;
    // A value of term, NUL, Term, NUL splits into "term", "Term" and an empty part, which is
    // ignored. Without a NUL only the instance is set.
    const QList<QByteArray> parts = bytes->split('\0');
    if (!parts.isEmpty())
        info.classInstance = parts.at(0).toStdString();
    if (parts.size() > 1)
        info.className = parts.at(1).toStdString();
}

// The search for a NUL is bounded by the value's size, as a property need not contain one.
std::string readText(XcbConnection& x, uint32_t window, const char* property)
{
    const auto bytes = x.bytes(window, property);
    if (!bytes)
        return {};
    // Stop at the first NUL: some writers terminate the string.
    return std::string(bytes->constData(), qstrnlen(bytes->constData(), uint(bytes->size())));
}

std::optional<QRectF> readBounds(XcbConnection& x, uint32_t window, const SpecSpace& space)
{
    Freed<xcb_get_geometry_reply_t> geometry {xcb_get_geometry_reply(x.raw(), xcb_get_geometry(x.raw(), window), nullptr)};
    if (!geometry.reply)
        return std::nullopt;
    // The geometry's own position is relative to the parent, which may be the window manager's
    // frame, so the window's corner is translated to root coordinates instead.
    Freed<xcb_translate_coordinates_reply_t> origin {xcb_translate_coordinates_reply(
        x.raw(), xcb_translate_coordinates(x.raw(), window, x.root(), 0, 0), nullptr)};
    if (!origin.reply)
        return std::nullopt;
    double left = 0, right = 0, top = 0, bottom = 0;
    if (const auto extents = x.cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        extents && extents->size() == 4) {
        // Extents beyond any screen are nonsense; ignore them rather than grow the frame.
        const auto sane = [](uint32_t v) { return v < 10000 ? double(v) : 0.0; };
        left = sane((*extents)[0]);
        right = sane((*extents)[1]);
        top = sane((*extents)[2]);
        bottom = sane((*extents)[3]);
    }
    // Grows the client area to the frame: a client of 800 by 600 at 105, 130 with extents 5, 5,
    // 30, 5 (left, right, top, bottom) gives 810 by 635 at 100, 100.
    const QRectF native(origin.reply->dst_x - left, origin.reply->dst_y - top,
                        geometry.reply->width + left + right, geometry.reply->height + top + bottom);
    return space.topLeftFromRoot(native);
}

WindowInfo::Type typeOf(XcbConnection& x, const std::vector<uint32_t>& types)
{
    // The first type this system knows decides, as the EWMH's preference order asks.
    for (uint32_t t : types) {
        if (t == x.atom("_NET_WM_WINDOW_TYPE_NORMAL"))
            return WindowInfo::Type::Normal;
        if (t == x.atom("_NET_WM_WINDOW_TYPE_DIALOG"))
            return WindowInfo::Type::Dialog;
        if (t == x.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
            return WindowInfo::Type::Desktop;
        if (t == x.atom("_NET_WM_WINDOW_TYPE_DOCK"))
            return WindowInfo::Type::Dock;
    }
    // An empty list counts as Normal, like a missing property; Other means that types were given
    // but none of them is known here.
    return types.empty() ? WindowInfo::Type::Normal : WindowInfo::Type::Other;
}

} // namespace

std::vector<WindowInfo> frontToBack()
{
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return {};
    return frontToBack(x, SpecSpace::current());
}

std::vector<WindowInfo> frontToBack(XcbConnection& x, const SpecSpace& space)
{
    if (!x.isValid() || !x.root())
        return {};
    const auto stacking = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    if (!stacking || stacking->size() > kMaxWindows)
        return {};
    // Stays empty when the root does not tell the current desktop; each window then keeps its
    // default of being on it.
    std::optional<uint32_t> currentDesktop;
    if (const auto current = x.cardinals(x.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL); current && !current->empty())
        currentDesktop = current->front();
    const uint32_t hiddenState = x.atom("_NET_WM_STATE_HIDDEN");
    const uint32_t aboveState = x.atom("_NET_WM_STATE_ABOVE");

    std::vector<WindowInfo> out;
    // The property lists the bottom window first, so it is walked backwards.
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        const uint32_t window = *it;
        WindowInfo info;
        info.id = window;
        Freed<xcb_get_window_attributes_reply_t> attributes {
            xcb_get_window_attributes_reply(x.raw(), xcb_get_window_attributes(x.raw(), window), nullptr)};
        if (!attributes.reply)
            continue; // gone since the list was read
        // Viewable requires every ancestor to be mapped too, so a client inside an unmapped frame
        // counts as hidden.
        info.hidden = attributes.reply->map_state != XCB_MAP_STATE_VIEWABLE;
        if (const auto pid = x.cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL); pid && pid->size() == 1
            && (*pid)[0] > 0)
            info.pid = int64_t((*pid)[0]);
        if (const auto states = x.cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
            // The state can only add to hidden: a window that is not viewable stays hidden
            // whatever its states say.
            info.hidden = info.hidden || std::find(states->begin(), states->end(), hiddenState) != states->end();
            info.above = std::find(states->begin(), states->end(), aboveState) != states->end();
        }
        if (const auto desktop = x.cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
            desktop && !desktop->empty() && currentDesktop)
            info.onCurrentDesktop = desktop->front() == kAllDesktops || desktop->front() == *currentDesktop;
        if (const auto types = x.cardinals(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM))
            info.type = typeOf(x, *types);
        info.applicationID = readText(x, window, "_GTK_APPLICATION_ID");
        if (info.applicationID.empty())
            info.applicationID = readText(x, window, "_KDE_NET_WM_DESKTOP_FILE");
        readClass(x, window, info);
        // A window that goes away before this point is still listed, with empty bounds.
        info.bounds = readBounds(x, window, space);
        out.push_back(std::move(info));
    }
    return out;
}

} // namespace X11WindowList
