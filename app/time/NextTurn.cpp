/*
 * Queues the work on the event loop and folds further requests into the run already waiting.
 */
#include "app/time/NextTurn.h"

#include <QMetaObject>

#include <utility>

NextTurn::NextTurn(std::function<void()> work) : m_work(std::move(work)), m_context(std::make_unique<QObject>()) {}

NextTurn::~NextTurn() = default;

void NextTurn::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            // Cleared first, so a request made by the work itself queues another run.
            m_pending = false;
            m_work();
        },
        Qt::QueuedConnection);
}
