#include "app/panels/StackingGuard.h"

#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/StackOrder.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <unordered_set>
#include <utility>

StackingGuard::StackingGuard()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_connection = XcbConnection::open();
    if (!m_connection.isValid() || !m_connection.root())
        return;
    m_composited = Compositor::isActive(m_connection);
    Compositor::setSeen(m_composited);
    m_activeWindow = m_connection.atom("_NET_ACTIVE_WINDOW");
    m_stacking = m_connection.atom("_NET_CLIENT_LIST_STACKING");
    // Another client may select other events on the root; this connection's mask is its own.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection.raw(), m_connection.root(), XCB_CW_EVENT_MASK, &mask);
    m_connection.flush();
    m_notifier = std::make_unique<QSocketNotifier>(m_connection.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

StackingGuard::~StackingGuard()
{
    if (m_composited)
        Compositor::setSeen(std::nullopt);
}

int StackingGuard::raiseNow()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_connection.isValid()) {
        const bool composited = Compositor::isActive(m_connection);
        Compositor::setSeen(composited);
        if (m_composited && *m_composited != composited)
            HudWindow::reapplyAllShapes();
        m_composited = composited;
    }
    const std::vector<QWidget*> order = HudWindow::raiseOrder();
    const std::size_t first = firstToRaise(order);
    const std::span<QWidget* const> raised = std::span(order).subspan(first);
    HudWindow::raiseWindows(raised);
    return int(raised.size());
}

std::size_t StackingGuard::firstToRaise(const std::vector<QWidget*>& order) const
{
    // Read on Qt's connection, behind the raises and maps Qt has sent on it.
    const XcbConnection qt = XcbConnection::qt();
    if (!qt.isValid() || !qt.root() || order.empty())
        return 0;
    std::vector<uint32_t> wanted;
    wanted.reserve(order.size());
    for (QWidget* w : order) {
        const auto id = uint32_t(w->internalWinId());
        if (!id)
            return 0;
        wanted.push_back(id);
    }
    xcb_connection_t* c = qt.raw();
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, qt.root()), nullptr));
    if (!tree)
        return 0;
    const std::span<const xcb_window_t> children(xcb_query_tree_children(tree.get()),
                                                 std::size_t(xcb_query_tree_children_length(tree.get())));
    // Only windows above our lowest one can stand in the way; of those not ours, the
    // unmapped ones do not count. Their states are asked for together: one round trip.
    const std::unordered_set<uint32_t> ours(wanted.begin(), wanted.end());
    const auto lowest = std::find(children.begin(), children.end(), wanted.front());
    if (lowest == children.end())
        return 0;
    std::vector<std::pair<uint32_t, xcb_get_window_attributes_cookie_t>> others;
    for (auto it = lowest; it != children.end(); ++it)
        if (!ours.contains(*it))
            others.emplace_back(*it, xcb_get_window_attributes(c, *it));
    std::unordered_set<uint32_t> unmapped;
    for (const auto& [window, cookie] : others) {
        const XcbReply<xcb_get_window_attributes_reply_t> state(xcb_get_window_attributes_reply(c, cookie, nullptr));
        if (!state || state->map_state == XCB_MAP_STATE_UNMAPPED)
            unmapped.insert(window);
    }
    std::vector<uint32_t> stacking;
    stacking.reserve(std::size_t(children.end() - lowest));
    for (auto it = lowest; it != children.end(); ++it)
        if (!unmapped.contains(*it))
            stacking.push_back(*it);
    return StackOrder::firstToRaise(stacking, wanted);
}

void StackingGuard::readEvents()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.raw())) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == m_connection.root()
                && (property->atom == m_activeWindow || property->atom == m_stacking))
                changed = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection.raw())) {
        m_notifier.reset();
        return;
    }
    if (changed) {
        raiseNow();
        raised.emit();
    }
}
