#include "app/platform/X11WindowList.h"

#include "app/panels/XcbConnection.h"
#include "core/support/ThreadChecker.h"

#include <QByteArrayList>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include <poll.h>

namespace X11WindowList {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// More windows than any desktop holds; a longer list is malformed.
constexpr std::size_t kMaxWindows = 4096;


// The names of every property read per window, in the order of `Requests::properties`.
enum Property { Pid, State, Desktop, Type, GtkID, KdeFile, Class, Extents, PropertyCount };

// Every request for one window, sent before any reply is awaited: one round trip for the
// whole list instead of a dozen per window.
struct Requests {
    xcb_get_window_attributes_cookie_t attributes {};
    xcb_get_geometry_cookie_t geometry {};
    xcb_translate_coordinates_cookie_t origin {};
    xcb_get_property_cookie_t properties[PropertyCount] {};
};

Requests send(XcbConnection& x, uint32_t window, const uint32_t (&names)[PropertyCount])
{
    Requests r;
    xcb_connection_t* c = x.raw();
    r.attributes = xcb_get_window_attributes(c, window);
    r.geometry = xcb_get_geometry(c, window);
    r.origin = xcb_translate_coordinates(c, window, x.root(), 0, 0);
    for (int i = 0; i < PropertyCount; ++i)
        r.properties[i] = xcb_get_property(c, 0, window, names[i], XCB_GET_PROPERTY_TYPE_ANY, 0,
                                           XcbConnection::kMaxPropertyLongs);
    return r;
}

// The text of an 8-bit property up to its first NUL (some writers terminate it).
std::string textOf(const xcb_get_property_reply_t* reply)
{
    const auto bytes = XcbConnection::bytesOf(reply);
    if (!bytes)
        return {};
    return std::string(bytes->constData(), qstrnlen(bytes->constData(), uint(bytes->size())));
}

std::optional<std::vector<uint32_t>> cardinalsOf(const xcb_get_property_reply_t* reply, uint32_t type)
{
    if (!reply || reply->type != type)
        return std::nullopt;
    return XcbConnection::cardinalsOf(reply);
}

std::optional<QRectF> boundsOf(const xcb_get_geometry_reply_t* geometry,
                               const xcb_translate_coordinates_reply_t* origin,
                               const xcb_get_property_reply_t* extentsReply, const PlacementSpace& space)
{
    if (!geometry || !origin)
        return std::nullopt;
    double left = 0, right = 0, top = 0, bottom = 0;
    if (const auto extents = cardinalsOf(extentsReply, XCB_ATOM_CARDINAL); extents && extents->size() == 4) {
        // Extents beyond any screen are nonsense; ignore them rather than grow the frame.
        const auto sane = [](uint32_t v) { return v < 10000 ? double(v) : 0.0; };
        left = sane((*extents)[0]);
        right = sane((*extents)[1]);
        top = sane((*extents)[2]);
        bottom = sane((*extents)[3]);
    }
    const QRectF native(origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                        geometry->height + top + bottom);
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
    return types.empty() ? WindowInfo::Type::Normal : WindowInfo::Type::Other;
}

// The thread that reads the list and sends the messages: the first one that does, which
// is the one of Qt's connection.
[[maybe_unused]] const ThreadChecker& listThread()
{
    static const ThreadChecker checker;
    return checker;
}

} // namespace

std::vector<WindowInfo> frontToBack()
{
    SORVANE_CHECK_THREAD(listThread());
    XcbConnection x = XcbConnection::qt();
    if (!x.isValid())
        return {};
    return frontToBack(x, PlacementSpace::current());
}

std::vector<WindowInfo> frontToBack(XcbConnection& x, const PlacementSpace& space)
{
    SORVANE_CHECK_THREAD(listThread());
    if (!x.isValid() || !x.root())
        return {};
    const auto stacking = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    if (!stacking || stacking->size() > kMaxWindows)
        return {};
    std::optional<uint32_t> currentDesktop;
    if (const auto current = x.cardinals(x.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL); current && !current->empty())
        currentDesktop = current->front();
    const uint32_t hiddenState = x.atom("_NET_WM_STATE_HIDDEN");
    const uint32_t aboveState = x.atom("_NET_WM_STATE_ABOVE");
    const uint32_t names[PropertyCount] = {
        x.atom("_NET_WM_PID"), x.atom("_NET_WM_STATE"), x.atom("_NET_WM_DESKTOP"), x.atom("_NET_WM_WINDOW_TYPE"),
        x.atom("_GTK_APPLICATION_ID"), x.atom("_KDE_NET_WM_DESKTOP_FILE"), XCB_ATOM_WM_CLASS,
        x.atom("_NET_FRAME_EXTENTS")};
    // The type atoms are interned before the replies are read, so no request waits between.
    for (const char* type : {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DESKTOP",
                             "_NET_WM_WINDOW_TYPE_DOCK"})
        (void)x.atom(type);

    std::vector<std::pair<uint32_t, Requests>> pending;
    pending.reserve(stacking->size());
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it)
        pending.emplace_back(*it, send(x, *it, names));

    xcb_connection_t* c = x.raw();
    std::vector<WindowInfo> out;
    for (auto& [window, r] : pending) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, r.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, r.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, r.origin, nullptr));
        std::vector<XcbReply<xcb_get_property_reply_t>> property;
        for (auto& cookie : r.properties)
            property.emplace_back(xcb_get_property_reply(c, cookie, nullptr));
        if (!attributes.get())
            continue; // gone since the list was read

        WindowInfo info;
        info.id = window;
        info.hidden = attributes.get()->map_state != XCB_MAP_STATE_VIEWABLE;
        if (const auto pid = cardinalsOf(property[Pid].get(), XCB_ATOM_CARDINAL); pid && pid->size() == 1 && (*pid)[0] > 0)
            info.pid = int64_t((*pid)[0]);
        if (const auto states = cardinalsOf(property[State].get(), XCB_ATOM_ATOM)) {
            info.hidden = info.hidden || std::find(states->begin(), states->end(), hiddenState) != states->end();
            info.above = std::find(states->begin(), states->end(), aboveState) != states->end();
        }
        if (const auto desktop = cardinalsOf(property[Desktop].get(), XCB_ATOM_CARDINAL);
            desktop && !desktop->empty() && currentDesktop)
            info.onCurrentDesktop = desktop->front() == kAllDesktops || desktop->front() == *currentDesktop;
        if (const auto types = cardinalsOf(property[Type].get(), XCB_ATOM_ATOM))
            info.type = typeOf(x, *types);
        info.applicationID = textOf(property[GtkID].get());
        if (info.applicationID.empty())
            info.applicationID = textOf(property[KdeFile].get());
        if (const auto bytes = XcbConnection::bytesOf(property[Class].get())) {
            const QByteArrayList parts = bytes->split('\0');
            if (!parts.isEmpty())
                info.classInstance = parts.at(0).toStdString();
            if (parts.size() > 1)
                info.className = parts.at(1).toStdString();
        }
        info.bounds = boundsOf(geometry.get(), origin.get(), property[Extents].get(), space);
        out.push_back(std::move(info));
    }
    return out;
}

namespace {

constexpr std::chrono::milliseconds kAnswerBound {200};

// Waits for the reply to `request` at most `kAnswerBound`; false when it did not come.
bool waitForReply(XcbConnection& x, unsigned int request)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kAnswerBound;
    while (!xcb_connection_has_error(x.raw())) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(x.raw(), request, &reply, &error)) {
            std::free(reply);
            std::free(error);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready {x.fileDescriptor(), POLLIN, 0};
        ::poll(&ready, 1, int(left));
    }
    return false;
}

// The X server's time now: a zero-length append to a property of a window of our own
// makes the server report the change with its time. XCB_CURRENT_TIME when no report
// comes within the bound.
uint32_t serverTime(XcbConnection& x)
{
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = x.raw();
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, window, x.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    x.flush();
    uint32_t time = XCB_CURRENT_TIME;
    const auto deadline = Clock::now() + kAnswerBound;
    while (time == XCB_CURRENT_TIME && !xcb_connection_has_error(c)) {
        while (XcbReply<xcb_generic_event_t> event {xcb_poll_for_event(c)}) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (property->window == window)
                time = property->time;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (time != XCB_CURRENT_TIME || left <= 0)
            break;
        pollfd ready {x.fileDescriptor(), POLLIN, 0};
        ::poll(&ready, 1, int(left));
    }
    xcb_destroy_window(c, window);
    return time;
}

} // namespace

bool activate(uint32_t window)
{
    SORVANE_CHECK_THREAD(listThread());
    if (!window || !XcbConnection::qt().isValid())
        return false;
    // A connection of its own: the time's report is an event, and Qt's events are Qt's.
    XcbConnection x = XcbConnection::open();
    if (!x.isValid() || !x.root())
        return false;
    const uint32_t type = x.atom("_NET_ACTIVE_WINDOW");
    if (!type)
        return false;
    const uint32_t time = serverTime(x);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    constexpr uint32_t kFromPager = 2;
    message.data.data32[0] = kFromPager;
    message.data.data32[1] = time;
    message.data.data32[2] = XCB_NONE;
    xcb_send_event(x.raw(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Closing the connection at once may lose the message with it: the server is asked to
    // answer once it has handled it, waited for within the same bound as the time.
    const unsigned int handled = xcb_get_input_focus(x.raw()).sequence;
    x.flush();
    waitForReply(x, handled);
    return !xcb_connection_has_error(x.raw());
}

} // namespace X11WindowList
