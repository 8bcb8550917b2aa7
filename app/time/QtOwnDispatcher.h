#pragma once

#include <QByteArray>
#include <QtGlobal>

// Makes the QApplication made while this lives run Qt's own event dispatcher rather than
// GLib's, unless the user chose (QT_NO_GLIB set either way). GLib's dispatcher walks every
// source of GLib's default context on each turn of the loop, a tenth of the process's CPU
// at 60 frames a second, and nothing here needs that context run. Qt reads the choice as
// the application starts; it is taken back when this goes, so that the apps started from
// here keep GLib's. Main thread, before any other thread reads the environment.
class QtOwnDispatcher {
public:
    QtOwnDispatcher()
        : m_chosen(!qEnvironmentVariableIsSet("QT_NO_GLIB"))
    {
        if (m_chosen)
            qputenv("QT_NO_GLIB", "1");
    }
    ~QtOwnDispatcher()
    {
        if (m_chosen)
            qunsetenv("QT_NO_GLIB");
    }
    QtOwnDispatcher(const QtOwnDispatcher&) = delete;
    QtOwnDispatcher& operator=(const QtOwnDispatcher&) = delete;

private:
    bool m_chosen;
};
