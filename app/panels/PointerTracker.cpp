/*
 * Keeps one last known pointer position with its time, fed from two sides: mouse events seen by an
 * application-wide filter, and answers picked up by position(). On X a question sent in one call
 * is picked up in a later one, so fresh answers depend on position() being called repeatedly.
 * Times on the steady clock decide which source wins.
 */
#include "app/panels/PointerTracker.h"

#include "app/panels/XcbConnection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cmath>
#include <cstdlib>

namespace {

// X answers in the screen's device pixels; Qt keeps each screen's top-left where it is and
// divides the rest by the screen's ratio.
QPoint fromDevicePixels(QPoint device)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        // A screen at (1920, 0) with 1920 x 1080 logical pixels and ratio 2 covers 3840 x 2160
        // device pixels, so device (2920, 500) becomes (2420, 250).
        const QRect covered(g.topLeft(), QSize(static_cast<int>(std::lround(g.width() * ratio)),
                                               static_cast<int>(std::lround(g.height() * ratio))));
        if (covered.contains(device)) {
            const QPointF within = QPointF(device - g.topLeft()) / ratio;
            return g.topLeft() + within.toPoint();
        }
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? (QPointF(device) / primary->devicePixelRatio()).toPoint() : device;
}

// One QueryPointer at a time on Qt's connection, its answer picked up on a later call.
class XcbPointerQuestion {
public:
    std::optional<PointerTracker::Answer> operator()()
    {
        const XcbConnection& x = connection();
        std::optional<PointerTracker::Answer> answer;
        if (m_waiting) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            // While nothing has come, the question stays waiting and no second one is sent. An
            // error counts as come, with a null reply, so a new question follows.
            if (!xcb_poll_for_reply(x.raw(), m_waiting->sequence, &reply, &error))
                return std::nullopt;
            const XcbReply<xcb_query_pointer_reply_t> pointer(static_cast<xcb_query_pointer_reply_t*>(reply));
            std::free(error);
            // With the pointer on another X screen the coordinates belong to that screen's root,
            // so they are dropped.
            if (pointer && pointer->same_screen)
                answer = PointerTracker::Answer {fromDevicePixels(QPoint(pointer->root_x, pointer->root_y)),
                                                 m_waiting->sentAt};
            m_waiting.reset();
        }
        m_waiting = Waiting {xcb_query_pointer(x.raw(), x.root()).sequence, std::chrono::steady_clock::now()};
        // Without the flush the request could stay in xcb's output buffer, and no answer would
        // come.
        xcb_flush(x.raw());
        return answer;
    }

private:
    static const XcbConnection& connection()
    {
        // Qt's connection lives as long as the application.
        static const XcbConnection* qt = new XcbConnection(XcbConnection::qt());
        return *qt;
    }

    struct Waiting {
        unsigned sequence;
        std::chrono::steady_clock::time_point sentAt;
    };
    std::optional<Waiting> m_waiting;
};

} // namespace

PointerTracker::PointerTracker(Ask ask, Clock clock)
    : m_ask(std::move(ask))
    , m_clock(std::move(clock))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

PointerTracker::~PointerTracker()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

PointerTracker& PointerTracker::application()
{
    static auto* tracker = [] {
        Ask ask;
        // The fallback answers within the same call, stamped with the present time, so it is at
        // least as new as the last move.
        if (XcbConnection::qt().isValid())
            ask = XcbPointerQuestion();
        else
            ask = [] { return std::optional<Answer>(Answer {QCursor::pos(), std::chrono::steady_clock::now()}); };
        // Lives as long as the application; the process ends without static destructors.
        return new PointerTracker(std::move(ask));
    }();
    return *tracker;
}

QPoint PointerTracker::position()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Within the trusted second no question is sent at all. An accepted answer moves m_told as
    // well, so trust then runs for a second from its asking.
    if (m_held && m_clock() - m_told < kTrustHeld)
        return m_last;
    // A move seen after the question was sent is newer than the answer.
    if (const std::optional<Answer> answer = m_ask(); answer && answer->askedAt >= m_told) {
        m_last = answer->position;
        // The time of asking, not of pick-up: the next question was already sent inside m_ask(),
        // and a later time here would make its answer look too old.
        m_told = answer->askedAt;
    }
    return m_last;
}

bool PointerTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        // buttons() is the state after the event: with left and right down, releasing left still
        // leaves the pointer held.
        m_held = mouse->buttons() != Qt::NoButton;
        m_last = mouse->globalPosition().toPoint();
        m_told = m_clock();
        break;
    }
    default:
        break;
    }
    // The base returns false, so the events noted here still reach their receivers.
    return QObject::eventFilter(watched, event);
}
