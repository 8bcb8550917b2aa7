/*
 * Turns the show and hide events of menus and dialogs into one count and calls the resume
 * listeners when it falls back to zero. The application's event filter and outside callers both go
 * through enter() and leave(), so each enter() needs its own leave().
 */
#include "app/time/ModalTracker.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>

ModalTracker& ModalTracker::instance()
{
    static ModalTracker* tracker = new ModalTracker; // lives as long as the application
    return *tracker;
}

ModalTracker::ModalTracker()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

int ModalTracker::addResumeListener(std::function<void()> listener)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const int handle = m_nextHandle++;
    m_listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void ModalTracker::removeResumeListener(int handle)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::erase_if(m_listeners, [handle](const auto& entry) { return entry.first == handle; });
}

void ModalTracker::enter()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_open;
}

void ModalTracker::leave()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // An unmatched leave, such as the hide of a dialog shown before the filter was installed, must
    // not take the count below zero.
    if (m_open == 0)
        return;
    if (--m_open > 0)
        return;
    // A listener may remove itself (or another) while being called.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners) {
        // Looked up by handle in the live list before each call: if listener 1 removes listener 2,
        // the copy still holds 2, but it is skipped. A listener added during the loop waits for
        // the next return to zero.
        const bool stillThere = std::any_of(m_listeners.begin(), m_listeners.end(),
                                            [h = handle](const auto& entry) { return entry.first == h; });
        if (stillThere)
            listener();
    }
}

bool ModalTracker::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide)
        && (qobject_cast<QMenu*>(watched) || qobject_cast<QDialog*>(watched))) {
        // Only top-level menus and dialogs open a modal loop; a submenu shows inside one.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !(qobject_cast<QMenu*>(watched) && qobject_cast<QMenu*>(widget->parentWidget()))) {
            if (type == QEvent::Show)
                enter();
            else
                leave();
        }
    }
    return QObject::eventFilter(watched, event);
}
