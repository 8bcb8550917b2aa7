#include "app/panels/StackingGuard.h"

#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/StackOrder.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <unordered_set>
#include <utility>

// One check of the stacking, carried from answer to answer.
struct StackingGuard::Check {
    // Our windows bottom to top when the check began.
    std::vector<uint32_t> wanted;
    // The root's children, asked for first.
    std::optional<unsigned int> tree;
    // The root's children from our lowest window up, bottom to top.
    std::vector<uint32_t> above;
    // The map state asked for each other program's window among them.
    std::vector<std::pair<uint32_t, unsigned int>> states;
    std::size_t answered = 0;
    std::unordered_set<uint32_t> unmapped;
};

namespace {

std::vector<uint32_t> idsOf(const std::vector<QWidget*>& order)
{
    std::vector<uint32_t> ids;
    ids.reserve(order.size());
    for (QWidget* w : order)
        ids.push_back(uint32_t(w->internalWinId()));
    return ids;
}

// The reply to `request` when it has come: true and the reply (null for an error or a
// broken connection); false while it is still on its way. Never waits.
template <typename Reply> bool answered(xcb_connection_t* c, unsigned int request, XcbReply<Reply>& reply)
{
    void* raw = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(c, request, &raw, &error))
        return false;
    std::free(error);
    reply.reset(static_cast<Reply*>(raw));
    return true;
}

} // namespace

StackingGuard::StackingGuard()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_connection = XcbConnection::open();
    if (!m_connection.isValid() || !m_connection.root())
        return;
    m_activeWindow = m_connection.atom("_NET_ACTIVE_WINDOW");
    m_stacking = m_connection.atom("_NET_CLIENT_LIST_STACKING");
    // Another client may select other events on the root; this connection's mask is its own.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection.raw(), m_connection.root(), XCB_CW_EVENT_MASK, &mask);
    m_compositor = std::make_unique<CompositorWatch>(m_connection);
    m_connection.flush();
    m_notifier = std::make_unique<QSocketNotifier>(m_connection.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

StackingGuard::~StackingGuard()
{
    if (m_compositor)
        Compositor::setSeen(std::nullopt);
}

void StackingGuard::check()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_check) {
        m_again = true;
        return;
    }
    if (m_compositor)
        m_compositor->refresh();
    const std::vector<QWidget*> order = HudWindow::raiseOrder();
    const std::vector<uint32_t> wanted = idsOf(order);
    if (wanted.empty()) {
        checked.emit(0);
        return;
    }
    // Without a watch, or for a window not made yet, the stacking cannot be read.
    if (!isWatching() || std::find(wanted.begin(), wanted.end(), 0u) != wanted.end()) {
        HudWindow::raiseWindows(order);
        checked.emit(int(order.size()));
        return;
    }
    m_check = std::make_unique<Check>();
    m_check->wanted = wanted;
    m_check->tree = xcb_query_tree(m_connection.raw(), m_connection.root()).sequence;
    m_connection.flush();
}

void StackingGuard::advance()
{
    if (!m_check)
        return;
    xcb_connection_t* c = m_connection.raw();
    Check& check = *m_check;
    if (check.tree) {
        XcbReply<xcb_query_tree_reply_t> tree;
        if (!answered(c, *check.tree, tree))
            return;
        check.tree.reset();
        if (!tree) {
            finish(0);
            return;
        }
        const std::span<const xcb_window_t> children(xcb_query_tree_children(tree.get()),
                                                     std::size_t(xcb_query_tree_children_length(tree.get())));
        // Only windows above our lowest one can stand in the way; of those not ours, the
        // unmapped ones do not count. Their states are asked for together.
        const auto lowest = std::find(children.begin(), children.end(), check.wanted.front());
        if (lowest == children.end()) {
            finish(0);
            return;
        }
        const std::unordered_set<uint32_t> ours(check.wanted.begin(), check.wanted.end());
        check.above.assign(lowest, children.end());
        for (uint32_t window : check.above)
            if (!ours.contains(window))
                check.states.emplace_back(window, xcb_get_window_attributes(c, window).sequence);
        if (!check.states.empty())
            m_connection.flush();
    }
    while (check.answered < check.states.size()) {
        const auto [window, request] = check.states[check.answered];
        XcbReply<xcb_get_window_attributes_reply_t> state;
        if (!answered(c, request, state))
            return;
        if (!state || state->map_state == XCB_MAP_STATE_UNMAPPED)
            check.unmapped.insert(window);
        ++check.answered;
    }
    std::erase_if(check.above, [&](uint32_t window) { return check.unmapped.contains(window); });
    finish(StackOrder::firstToRaise(check.above, check.wanted));
}

void StackingGuard::finish(std::size_t first)
{
    const std::vector<QWidget*> order = HudWindow::raiseOrder();
    const bool same = idsOf(order) == m_check->wanted;
    m_check.reset();
    // Our windows changed while the answers came: what was read no longer tells.
    if (!same) {
        check();
        return;
    }
    const std::span<QWidget* const> raised = std::span(order).subspan(std::min(first, order.size()));
    HudWindow::raiseWindows(raised);
    checked.emit(int(raised.size()));
    if (std::exchange(m_again, false))
        check();
}

void StackingGuard::compositorSeen()
{
    const std::optional<bool> now = m_compositor->active();
    Compositor::setSeen(now);
    if (m_composited && now && *m_composited != *now)
        HudWindow::reapplyAllShapes();
    m_composited = now;
}

void StackingGuard::readEvents()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    bool changed = false;
    bool compositor = false;
    const auto drain = [&](auto next) {
        while (xcb_generic_event_t* event = next(m_connection.raw())) {
            compositor = m_compositor->take(*event) || compositor;
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (property->window == m_connection.root()
                    && (property->atom == m_activeWindow || property->atom == m_stacking))
                    changed = true;
            }
            std::free(event);
        }
    };
    drain(xcb_poll_for_event);
    compositor = m_compositor->poll() || compositor;
    advance();
    // Reading the answers may have read events behind them.
    drain(xcb_poll_for_queued_event);
    if (xcb_connection_has_error(m_connection.raw())) {
        m_notifier.reset();
        m_check.reset();
        return;
    }
    if (compositor)
        compositorSeen();
    if (changed)
        check();
}
