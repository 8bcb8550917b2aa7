#pragma once

#include "core/support/Executor.h"

#include <QPointer>

class QObject;

// Runs jobs on the thread of a Qt object (the main thread for the application
// delegate), queued behind the events already waiting there. Posting never waits, so
// the command server's thread can post from its own thread; jobs still queued when
// the object is gone are dropped.
class MainThreadExecutor final : public Executor {
public:
    explicit MainThreadExecutor(QObject* context);
    void post(std::function<void()> job) override;

private:
    QPointer<QObject> m_context;
};
