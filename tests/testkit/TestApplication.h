#pragma once

// One QApplication per test program, made on first use, for tests that need fonts, icons,
// pixmaps or widgets (QT_QPA_PLATFORM=offscreen is set for the app test folders). It is
// destroyed after the last test, before static destruction: Qt's clean-up routines (icon
// loader, fonts) touch globals that are gone by then.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace testkit {

class ApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { application().reset(); }
    static std::unique_ptr<QApplication>& application()
    {
        static std::unique_ptr<QApplication> instance;
        return instance;
    }
};

} // namespace testkit

inline QApplication& testApplication()
{
    auto& instance = testkit::ApplicationEnvironment::application();
    if (!instance) {
        static int argc = 1;
        static char name[] = "sorvane-test";
        static char* argv[] = {name, nullptr};
        instance = std::make_unique<QApplication>(argc, argv);
        static const bool registered = [] {
            ::testing::AddGlobalTestEnvironment(new testkit::ApplicationEnvironment);
            return true;
        }();
        (void)registered;
    }
    return *instance;
}
