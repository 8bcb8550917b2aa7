#include "app/panels/PointerTracker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>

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
    // Lives as long as the application; the process ends without static destructors.
    static auto* tracker = new PointerTracker([] { return QCursor::pos(); });
    return *tracker;
}

QPoint PointerTracker::position()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto now = m_clock();
    if (m_held && now - m_told < kTrustHeld)
        return m_last;
    m_last = m_ask();
    m_told = now;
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
        m_held = mouse->buttons() != Qt::NoButton;
        m_last = mouse->globalPosition().toPoint();
        m_told = m_clock();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
