/*
 * Posts each job as a queued call on the context, so it never runs inside post() itself.
 */
#include "app/shell/MainThreadExecutor.h"

#include <QMetaObject>
#include <QObject>

MainThreadExecutor::MainThreadExecutor(QObject* context)
    : m_context(context)
{
}

void MainThreadExecutor::post(std::function<void()> job)
{
    QObject* context = m_context.data();
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
}
