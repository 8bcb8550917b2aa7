#include "app/platform/XInputClickMonitor.h"

#include "app/panels/DisplayAnswers.h"
#include "core/support/Log.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Deeper than any window tree a desktop builds; bounds the walk on a tree that changes
// under it.
constexpr int kMaxDepth = 16;

// Buttons 4 and 5 are the wheel, 6 and 7 the horizontal scroll: scrolling is not a press.
bool isMouseDown(uint32_t button)
{
    return button != 0 && (button < 4 || button > 7);
}

const char* displayOrNull(const std::string& display)
{
    return display.empty() ? nullptr : display.c_str();
}

// The XInput major opcode when the connection's server offers version 2.0 or later, else 0.
uint8_t xinput2Opcode(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return 0;
    // 2.2 asked for: from 2.1 on, raw presses arrive even while another client grabs the pointer.
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return 0;
    return extension->major_opcode;
}

} // namespace

bool XInputClickMonitor::isAvailable(const std::string& display)
{
    XcbConnection connection = XcbConnection::open(displayOrNull(display));
    return connection.isValid() && xinput2Opcode(connection.raw()) != 0;
}

std::vector<uint32_t> XInputClickMonitor::visibleTopLevels()
{
    std::vector<uint32_t> ids;
    if (!qGuiApp)
        return ids;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // A window never shown has no X window to be pressed; asking its id would make one.
        if (window->isVisible() && window->handle())
            ids.push_back(static_cast<uint32_t>(window->winId()));
    }
    return ids;
}

XInputClickMonitor::XInputClickMonitor()
    : XInputClickMonitor(Options {})
{
}

XInputClickMonitor::XInputClickMonitor(Options options)
    : m_options(std::move(options))
{
    if (!m_options.ownWindows)
        m_options.ownWindows = &visibleTopLevels;
}

XInputClickMonitor::~XInputClickMonitor()
{
    disconnect();
}

void XInputClickMonitor::start(std::function<void()> onPress)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_onPress = std::move(onPress);
    m_running = true;
    ++m_generation;
    if (!m_notifier)
        listen();
}

void XInputClickMonitor::stop()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_running = false;
    m_onPress = nullptr;
    ++m_generation;
    disconnect();
}

bool XInputClickMonitor::listen()
{
    // Connecting waits for the server's greeting: a server that does not answer Qt now
    // would hold the main thread there. The sheet then closes when the pointer leaves.
    if (!displayOrNull(m_options.display) && !DisplayAnswers::now()) {
        logOnce("click monitor: the X server does not answer");
        return false;
    }
    m_connection = XcbConnection::open(displayOrNull(m_options.display));
    if (!m_connection.isValid() || !m_connection.root()) {
        logOnce("click monitor: cannot open the X display");
        m_connection = XcbConnection();
        return false;
    }
    m_xinputOpcode = xinput2Opcode(m_connection.raw());
    if (m_xinputOpcode == 0) {
        logOnce("click monitor: the X server offers no XInput 2");
        m_connection = XcbConnection();
        return false;
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const xcb_void_cookie_t cookie
        = xcb_input_xi_select_events_checked(m_connection.raw(), m_connection.root(), 1, &selection.head);
    if (XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection.raw(), cookie)); error) {
        logOnce("click monitor: the X server refused raw button presses (error "
                + std::to_string(error->error_code) + ")");
        m_connection = XcbConnection();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_connection.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    // Events may already wait in the connection's buffer, where the socket shows nothing.
    QMetaObject::invokeMethod(
        m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
    return true;
}

void XInputClickMonitor::disconnect()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // The notifier's own signal may be running (a report that stops the monitor).
        if (m_reading > 0)
            m_retired = std::move(m_notifier);
        else
            m_notifier.reset();
    }
    m_connection = XcbConnection();
    m_xinputOpcode = 0;
}

void XInputClickMonitor::readEvents()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_notifier || !m_connection.isValid())
        return;
    ++m_reading;
    int presses = 0;
    while (XcbReply<xcb_generic_event_t> event {xcb_poll_for_event(m_connection.raw())}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != m_xinputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            continue;
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
        // A connection that broke during the question leaves the answer unknown: not counted.
        if (isMouseDown(raw->detail) && !pointerIsOnOwnWindow() && !xcb_connection_has_error(m_connection.raw()))
            ++presses;
    }
    if (xcb_connection_has_error(m_connection.raw())) {
        logOnce("click monitor: the X connection broke; clicks in other apps no longer close the message sheet");
        disconnect();
    }
    // Reported last: a report may stop the monitor, which drops the connection read above.
    const uint64_t generation = m_generation;
    for (int i = 0; i < presses && m_running && generation == m_generation; ++i) {
        // A copy: a report may start the monitor again with another callback.
        auto onPress = m_onPress;
        if (onPress)
            onPress();
    }
    if (--m_reading == 0)
        m_retired.reset();
}

bool XInputClickMonitor::pointerIsOnOwnWindow()
{
    const std::vector<uint32_t> own = m_options.ownWindows();
    if (own.empty())
        return false;
    xcb_connection_t* c = m_connection.raw();
    uint32_t window = m_connection.root();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr));
        // Gone (a window destroyed on the way down) or on another screen: not ours.
        if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE)
            return false;
        window = pointer->child;
        if (std::find(own.begin(), own.end(), window) != own.end())
            return true;
    }
    return false;
}

void XInputClickMonitor::logOnce(const std::string& message)
{
    if (std::exchange(m_logged, true))
        return;
    Log::write(message);
}
