#include "app/panels/QueuedQuit.h"

#include <QCoreApplication>
#include <QMetaObject>

void queueQuit()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}
