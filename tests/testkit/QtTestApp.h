#pragma once

#include <QApplication>

// The one QApplication of a test program, made on first use and kept to the end, so
// tests that need widgets or screens share it in any order. The platform comes from
// QT_QPA_PLATFORM (offscreen for the app test folders).
inline QApplication& qtTestApp()
{
    static int argc = 1;
    static char name[] = "sorvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}
