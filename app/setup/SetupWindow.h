#pragma once

#include "app/layers/FrameClock.h"
#include "app/layers/ValueTween.h"
#include "app/setup/FolderChooser.h"
#include "app/setup/SetupAlert.h"
#include "core/paths/HUDPaths.h"
#include "core/setup/SetupStatus.h"
#include "core/setup/SetupStep.h"
#include "app/time/TimeSource.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SetupView;
class Timer;

// The first-run window that asks for the two permissions: the notification folder
// (required, chosen once in a folder chooser) and Accessibility (optional, granted in
// the desktop's settings). One instance lives for the whole run, built hidden by the
// application delegate. While it shows it polls both permissions every second,
// records the first readable notification store in "setup.json", calls
// `notificationsBecameReadable` when the store turns readable, and closes itself 3 s after
// both permissions are granted. It shows at launch only while the store cannot be
// read, never when SORVANE_NO_WELCOME is set (even empty); show() brings it back.
//
// Failures stay inside: a bad or unwritable "setup.json" reads as not welcomed and is
// tried again later; a folder choice that cannot be kept is logged and still used for
// this run; a missing session bus means Accessibility is not enabled.
//
// Main thread only. Its timers and the fades die with it.
class SetupWindow final {
public:
    // What it needs of the desktop: the shell passes the real one
    // (app/shell/SystemPlatform.h), tests pass fakes.
    struct Platform {
        // Whether the notification store may be opened.
        std::function<bool()> notificationsReadable;
        // Whether assistive technologies are on for the session: the last answer known,
        // never waiting on the bus.
        std::function<bool()> accessibilityEnabled;
        // Calls the listener whenever a new answer came, while the connection lives;
        // unset: never.
        std::function<Connection(std::function<void()>)> accessibilityAnswers;
        // Whether the process runs sandboxed (Accessibility then counts as granted).
        std::function<bool()> sandboxed;
        // Whether a compositor runs, so the window's opacity can fade.
        std::function<bool()> compositing;
        HUDPaths::Environment environment;
        // The folder the user must choose.
        std::function<std::string()> notificationFolder;
        // Starts the first installed of the commands; false when none is.
        std::function<bool(const std::vector<std::vector<std::string>>&)> launchSettings;
        std::unique_ptr<FolderChooser> chooser;
        std::unique_ptr<SetupAlert> alert;
    };

    // Its poll and automatic close run on `time`, its fades step on `frames` (the app's
    // one display-rate tick); both must outlive it.
    SetupWindow(TimeSource& time, FrameClock& frames, Platform platform);
    ~SetupWindow();
    SetupWindow(const SetupWindow&) = delete;
    SetupWindow& operator=(const SetupWindow&) = delete;

    // The launch-time entry, once `notificationsBecameReadable` has its listener.
    void showIfNeeded();
    // Shows the window (fading in where a compositor runs) and starts the poll. A
    // visible window keeps its place and size; a closing one stays.
    void show();
    // Fades the window out and stops the poll; nothing when hidden or closing already.
    void close();
    // A step row's button.
    void open(SetupStep step);
    // The notifications step: the folder chooser, then the check of the choice.
    void chooseFolder();

    [[nodiscard]] const SetupStatus& status() const { return m_status; }
    [[nodiscard]] bool isVisible() const;
    [[nodiscard]] bool isClosing() const { return m_closing; }
    [[nodiscard]] bool isPolling() const;
    [[nodiscard]] SetupView& view() { return *m_view; }

    // The notification folder turned readable (the application delegate starts the reader).
    Signal<> notificationsBecameReadable;

    static constexpr double kPollSeconds = 1.0;
    static constexpr double kAutoCloseSeconds = 3.0;
    static constexpr double kFadeSeconds = 0.25;

private:
    [[nodiscard]] SetupStatus readPermissions(bool welcomed, bool sandboxed) const;
    [[nodiscard]] std::string supportFolder() const;
    void refresh();
    void publish(bool animate);
    void startTimer();
    void fadeTo(double opacity);
    void fadeFrame(double now);
    void hideNow();

    TimeSource& m_time;
    FrameClock& m_frames;
    Platform m_platform;
    SetupStatus m_status;
    bool m_sandboxed = false;
    bool m_closing = false;
    std::unique_ptr<SetupView> m_view;
    std::unique_ptr<Timer> m_poll;
    std::unique_ptr<Timer> m_autoClose;
    ValueTween m_fade;
    FrameClock::Subscription m_fadeFrames;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Connection m_accessibilityAnswers;
    Connection m_opened;
    Connection m_done;
    Connection m_closeRequested;
};
