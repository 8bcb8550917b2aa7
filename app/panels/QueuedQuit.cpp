#include "app/panels/QueuedQuit.h"

#include <QCoreApplication>
#include <QMetaObject>

void queueQuit()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // exit(), not quit(): a GUI application's quit() first asks every window to close and
    // gives up when one refuses, and the setup window turns a close into a fade and hide,
    // so a quit while it showed stopped the server and left the process running.
    QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
