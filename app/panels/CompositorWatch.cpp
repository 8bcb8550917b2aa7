#include "app/panels/CompositorWatch.h"

#include "app/panels/XcbConnection.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <string>

CompositorWatch::CompositorWatch(XcbConnection& connection)
    : m_connection(connection)
{
    if (!m_connection.isValid() || !m_connection.root())
        return;
    // Made when missing: the selection is watched before any compositor has claimed it.
    const std::string name = "_NET_WM_CM_S" + std::to_string(m_connection.screenNumber());
    m_selection = m_connection.atom(name.c_str());
    if (!m_selection)
        return;
    xcb_connection_t* c = m_connection.raw();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (extension && extension->present) {
        // The extension serves a client only after hearing its version; the answer says
        // nothing this needs.
        xcb_discard_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
        xcb_xfixes_select_selection_input(c, m_connection.root(), m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        m_eventBase = extension->first_event;
    }
    // Asked after the events were selected, so no change of owner falls between the two.
    ask();
}

void CompositorWatch::ask()
{
    m_question = xcb_get_selection_owner(m_connection.raw(), m_selection).sequence;
    m_asked = *m_question;
    m_newerThanQuestion = false;
    m_connection.flush();
}

bool CompositorWatch::take(const xcb_generic_event_t& event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_eventBase || (event.response_type & 0x7f) != m_eventBase + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection != m_selection)
        return false;
    // xcb widens the sequence of the last request the server had handled when it made the
    // event: one made before the question was handled is covered by its answer.
    if (event.full_sequence < m_asked)
        return false;
    m_newerThanQuestion = true;
    return set(notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify.owner != XCB_NONE);
}

bool CompositorWatch::poll()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_question)
        return false;
    void* raw = nullptr;
    xcb_generic_error_t* rawError = nullptr;
    if (!xcb_poll_for_reply(m_connection.raw(), *m_question, &raw, &rawError))
        return false;
    m_question.reset();
    const XcbReply<xcb_get_selection_owner_reply_t> reply(static_cast<xcb_get_selection_owner_reply_t*>(raw));
    const XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply || m_newerThanQuestion)
        return false;
    return set(reply->owner != XCB_NONE);
}

void CompositorWatch::refresh()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_selection && !m_eventBase && !m_question)
        ask();
}

bool CompositorWatch::set(bool active)
{
    const bool changed = m_active != active;
    m_active = active;
    return changed;
}
