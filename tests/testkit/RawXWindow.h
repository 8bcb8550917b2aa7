#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

// An ordinary application window made without Qt, on an X connection of its own, as
// another program's window would be: managed by the window manager, with the EWMH and
// ICCCM properties a test gives it. It counts the button presses it receives, so a test
// can tell whether a click fell through one of our windows to it.
class RawXWindow final {
public:
    struct Properties {
        int x = 100;
        int y = 100;
        int width = 400;
        int height = 300;
        std::string title = "test window";
        std::string wmClass;      // "instance\0Class": given as the instance, class = same
        std::string applicationID; // _GTK_APPLICATION_ID when not empty
        std::optional<uint32_t> pid; // _NET_WM_PID
        std::string windowType;   // _NET_WM_WINDOW_TYPE_<type> when not empty
    };

    [[nodiscard]] static Properties frame(int x, int y, int width, int height)
    {
        Properties p;
        p.x = x;
        p.y = y;
        p.width = width;
        p.height = height;
        return p;
    }

    RawXWindow(const std::string& display, const Properties& p)
    {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {screen->white_pixel,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                                       | XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, int16_t(p.x), int16_t(p.y),
                          uint16_t(p.width), uint16_t(p.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        setString("WM_NAME", XCB_ATOM_STRING, p.title);
        setString("_NET_WM_NAME", atom("UTF8_STRING"), p.title);
        if (!p.wmClass.empty()) {
            const std::string both = p.wmClass + '\0' + p.wmClass + '\0';
            setString("WM_CLASS", XCB_ATOM_STRING, both);
        }
        if (!p.applicationID.empty())
            setString("_GTK_APPLICATION_ID", atom("UTF8_STRING"), p.applicationID);
        if (p.pid) {
            const uint32_t pid = *p.pid;
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        if (!p.windowType.empty()) {
            const uint32_t type = atom(("_NET_WM_WINDOW_TYPE_" + p.windowType).c_str());
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"),
                                XCB_ATOM_ATOM, 32, 1, &type);
        }
        // A position the window manager should honour, as programs that restore their place do.
        uint32_t hints[18] = {};
        hints[0] = 1 | 2 | 4 | 8; // USPosition | USSize | PPosition | PSize
        hints[1] = uint32_t(p.x);
        hints[2] = uint32_t(p.y);
        hints[3] = uint32_t(p.width);
        hints[4] = uint32_t(p.height);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

    ~RawXWindow()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    RawXWindow(const RawXWindow&) = delete;
    RawXWindow& operator=(const RawXWindow&) = delete;

    [[nodiscard]] bool isValid() const { return m_window != 0 && !xcb_connection_has_error(m_connection); }
    [[nodiscard]] uint32_t id() const { return m_window; }
    [[nodiscard]] xcb_connection_t* connection() const { return m_connection; }

    // Reads what arrived; answers whether the window is mapped (viewable).
    bool isViewable()
    {
        pump();
        auto cookie = xcb_get_window_attributes(m_connection, m_window);
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(m_connection, cookie, nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    int buttonPresses()
    {
        pump();
        return m_presses;
    }

    // Asks the window manager to activate and raise the window, as a click on it would.
    void activate()
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // from a pager: honoured without focus-stealing rules
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    // The root's child that holds this window (the manager's frame, or the window itself).
    uint32_t topLevel()
    {
        uint32_t w = m_window;
        while (true) {
            auto cookie = xcb_query_tree(m_connection, w);
            xcb_query_tree_reply_t* reply = xcb_query_tree_reply(m_connection, cookie, nullptr);
            if (!reply)
                return w;
            const uint32_t parent = reply->parent;
            std::free(reply);
            if (parent == m_root || parent == XCB_NONE)
                return w;
            w = parent;
        }
    }

    // The root's children bottom to top.
    std::vector<uint32_t> stacking()
    {
        auto cookie = xcb_query_tree(m_connection, m_root);
        xcb_query_tree_reply_t* reply = xcb_query_tree_reply(m_connection, cookie, nullptr);
        std::vector<uint32_t> out;
        if (reply) {
            const xcb_window_t* children = xcb_query_tree_children(reply);
            out.assign(children, children + xcb_query_tree_children_length(reply));
        }
        std::free(reply);
        return out;
    }

    uint32_t activeWindow()
    {
        auto cookie = xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        uint32_t active = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&active, xcb_get_property_value(reply), 4);
        std::free(reply);
        return active;
    }

    uint32_t inputFocus()
    {
        auto cookie = xcb_get_input_focus(m_connection);
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_connection, cookie, nullptr);
        const uint32_t focus = reply ? reply->focus : 0;
        std::free(reply);
        return focus;
    }

    // Any property as another program may write it, well-formed or not.
    void setProperty(const char* name, xcb_atom_t type, uint8_t format, const void* data, uint32_t count)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(name), type, format, count, data);
        xcb_flush(m_connection);
    }

    xcb_atom_t atom(const char* name)
    {
        auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

private:
    void setString(const char* property, xcb_atom_t type, const std::string& value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom(property), type, 8,
                            uint32_t(value.size()), value.data());
    }

    void pump()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++m_presses;
            std::free(event);
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    int m_presses = 0;
};
