#include "app/panels/StackingGuard.h"

#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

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
    m_connection.flush();
    m_notifier = std::make_unique<QSocketNotifier>(m_connection.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

StackingGuard::~StackingGuard() = default;

int StackingGuard::raiseNow()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_connection.isValid()) {
        const bool composited = Compositor::isActive(m_connection);
        if (m_composited && *m_composited != composited)
            HudWindow::reapplyAllShapes();
        m_composited = composited;
    }
    return HudWindow::raiseAll();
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
        if (onRaised)
            onRaised();
    }
}
