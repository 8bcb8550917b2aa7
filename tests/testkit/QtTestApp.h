#pragma once

#include "app/time/QtOwnDispatcher.h"

#include <QApplication>

// The one QApplication of a test program, made on first use and never destroyed, so
// tests that need widgets or screens share it in any order. A QApplication destroyed
// during static destruction runs Qt's clean-up routines after Qt's own globals are gone
// (a crash once an icon was loaded from the theme); the app itself ends with _exit.
// The platform comes from QT_QPA_PLATFORM (offscreen for the app test folders).
inline QApplication& qtTestApp()
{
    static int argc = 1;
    static char name[] = "sorvane-test";
    static char* argv[] = {name, nullptr};
    // The event dispatcher the app runs.
    static QApplication* instance = [] {
        const QtOwnDispatcher ownDispatcher;
        return new QApplication(argc, argv);
    }();
    return *instance;
}
