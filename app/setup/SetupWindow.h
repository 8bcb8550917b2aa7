#pragma once

#include "app/layers/FrameClock.h"
#include "app/layers/ValueTween.h"
#include "app/setup/SetupAlert.h"
#include "core/notifications/RecordingState.h"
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

// The first-run window that asks for the two things Sorvane needs of the desktop: the
// recording of its notifications from the session bus (required; when it fails the row
// names the cause and offers to try again) and Accessibility (optional, granted in the
// desktop's settings). One instance lives for the whole run, built hidden by the
// application delegate, which hands it the recording's state as it changes. While it
// shows it polls Accessibility every second, records the first time notifications are
// recorded in "setup.json", calls `notificationsBecameReadable` when recording starts,
// and closes itself 3 s after both are done. It shows at launch only when recording
// has failed (it waits for the bus's answer to decide), never when SORVANE_NO_WELCOME is
// set (even empty); show() brings it back. Escape closes it as the window manager's
// close button does.
//
// Failures stay inside: a bad or unwritable "setup.json" reads as not welcomed and is
// tried again later; a missing session bus means Accessibility is not enabled.
//
// Main thread only. Its timers and the fades die with it.
class SetupWindow final {
public:
    // What it needs of the desktop: the shell passes the real one
    // (app/shell/SystemPlatform.h), tests pass fakes.
    struct Platform {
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
        // Starts the first installed of the commands; false when none is.
        std::function<bool(const std::vector<std::vector<std::string>>&)> launchSettings;
        std::unique_ptr<SetupAlert> alert;
    };

    // Its poll and automatic close run on `time`, its fades step on `frames` (the app's
    // one display-rate tick); both must outlive it.
    SetupWindow(TimeSource& time, FrameClock& frames, Platform platform);
    ~SetupWindow();
    SetupWindow(const SetupWindow&) = delete;
    SetupWindow& operator=(const SetupWindow&) = delete;

    // The launch-time entry, once `notificationsBecameReadable` has its listener. While
    // the recording has not answered yet, the decision waits for its answer.
    void showIfNeeded();
    // Whether the desktop's notifications are recorded, and if not why (the state of
    // the shell's NotificationRecording, at start and at every change).
    void setNotificationRecording(const RecordingState& recording);
    // Shows the window (fading in where a compositor runs) and starts the poll. A
    // visible window keeps its place and size; a closing one stays.
    void show();
    // Fades the window out and stops the poll; nothing when hidden or closing already.
    void close();
    // A step row's button: for notifications, `retryRecordingAsked` once recording has
    // failed; for Accessibility, the desktop's settings.
    void open(SetupStep step);

    [[nodiscard]] const SetupStatus& status() const { return m_status; }
    [[nodiscard]] bool isVisible() const;
    [[nodiscard]] bool isClosing() const { return m_closing; }
    [[nodiscard]] bool isPolling() const;
    [[nodiscard]] SetupView& view() { return *m_view; }

    // Recording started (the application delegate starts the reader).
    Signal<> notificationsBecameReadable;
    // The user asked to try recording again (the delegate makes a new monitor).
    Signal<> retryRecordingAsked;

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
    RecordingState m_recording;
    bool m_launchWaits = false;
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
