#pragma once

// Fakes and a fixture base for the setup window's tests: a fake clock and the frame clock
// it drives, an alert and settings launcher, a private support folder, the recording's
// state handed in as the shell does, a recording that answers "Try Again" as told, and
// the other answers of the desktop as plain flags.

#include "app/layers/FrameClock.h"
#include "app/setup/SetupAlert.h"
#include "app/setup/SetupWindow.h"
#include "core/notifications/RecordingState.h"
#include "core/support/Signal.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <QApplication>

#include <cstdio>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SetupTest {

// The offscreen platform says on every opacity step that it cannot show it; the
// tests read the window's opacity instead.
inline QtMessageHandler g_previousHandler = nullptr;

inline void quietPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

// The test program's one application, with the notices above kept quiet. Destroyed at
// exit, so fontconfig's patterns of the drawn texts are released.
inline QApplication& application()
{
    static const bool quiet = [] {
        g_previousHandler = qInstallMessageHandler(quietPlatformNotices);
        return true;
    }();
    (void)quiet;
    // The x11 tests make theirs on the test desktop first.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "sorvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

class FakeAlert final : public SetupAlert {
public:
    void show(QWidget*, const std::string& message, const std::string& detail) override
    {
        shown.emplace_back(message, detail);
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

class Fixture : public ::testing::Test {
protected:
    // The application is made by the first make(), so a test may choose its platform.
    Fixture() { env["SORVANE_HOME"] = support(); }

    [[nodiscard]] std::string support() const { return home / "support"; }
    [[nodiscard]] std::string setupFile() const { return support() + "/setup.json"; }

    // The recording's state changes: handed to the window, as the shell does.
    void record(RecordingState state)
    {
        recording = std::move(state);
        window->setNotificationRecording(recording);
    }

    SetupWindow& make()
    {
        application();
        SetupWindow::Platform p;
        p.accessibilityEnabled = [this] { return accessibility; };
        p.accessibilityAnswers = [this](std::function<void()> answered) {
            return accessibilityAnswered.connect(std::move(answered));
        };
        p.sandboxed = [this] { return sandboxed; };
        p.compositing = [this] { return compositing; };
        p.environment = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = env.find(name);
            return found == env.end() ? std::nullopt : std::optional(found->second);
        };
        p.launchSettings = [this](const std::vector<std::vector<std::string>>& commands) {
            launched.push_back(commands);
            return settingsInstalled;
        };
        auto alertOwned = std::make_unique<FakeAlert>();
        alert = alertOwned.get();
        p.alert = std::move(alertOwned);
        window = std::make_unique<SetupWindow>(*time, frames, std::move(p));
        // The shell hands in the first state before anyone listens.
        window->setNotificationRecording(recording);
        readableConnection = window->notificationsBecameReadable.connect([this] { ++readableCalls; });
        // A new monitor says "starting", then what the bus answers.
        retryConnection = window->retryRecordingAsked.connect([this] {
            ++retries;
            record(RecordingState());
            record(retryAnswer);
        });
        return *window;
    }

    TempFolder home;
    std::shared_ptr<FakeTimeSource> time = std::make_shared<FakeTimeSource>();
    FrameClock frames {*time};
    // The state handed in at make(), as the shell does once its recording exists.
    RecordingState recording = RecordingState::noSessionBus();
    // What a "Try Again" ends in.
    RecordingState retryAnswer = RecordingState::recording();
    int retries = 0;
    bool accessibility = false;
    // The session bus's answer arriving, after the window asked.
    Signal<> accessibilityAnswered;
    bool sandboxed = false;
    bool compositing = true;
    bool settingsInstalled = true;
    std::map<std::string, std::string> env;
    std::vector<std::vector<std::vector<std::string>>> launched;
    FakeAlert* alert = nullptr;
    std::unique_ptr<SetupWindow> window;
    int readableCalls = 0;
    Connection readableConnection;
    Connection retryConnection;
};

} // namespace SetupTest
