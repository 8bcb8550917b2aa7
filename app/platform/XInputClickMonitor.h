#pragma once

#include "app/orb/ClickMonitor.h"
#include "app/panels/XcbConnection.h"
#include "core/support/ThreadChecker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// The X11 click monitor: XInput 2 raw button presses of every master pointer, selected on
// the root window over a connection of its own that exists only while the monitor is
// started (stopped, it holds no connection and no notifier, so it costs nothing).
//
// Raw events name no window, so each press asks the server what lies under the pointer,
// walking down from the root; a press is this process's own when a window on that path is
// one of `Options::ownWindows` (by default the visible top-level windows of the
// application: panels, cards, the sheet, the setup window, menus). The server answers
// through the windows' input shapes, so a press through a click-through overlay or a
// panel's transparent corner is reported as a press elsewhere. Wheel and horizontal
// scroll "buttons" (4 to 7) are not presses; every other button is. The pointer is asked
// for when the press is read, normally within a millisecond: a press read only after the
// pointer has moved on is judged where the pointer is then.
//
// Does not tell which program was clicked, nor report releases or motion.
//
// Failures: a display that cannot be opened or lacks XInput 2 leaves a started monitor that
// never reports (one line in the log). A connection that breaks while started is dropped
// at once with one log line; the monitor stays started but silent, and tries a new
// connection at its next start. Nothing here throws, and a dead connection is never polled
// again.
//
// Main thread only; `onPress` runs on the main thread, once per press, and may stop or
// restart the monitor.
class XInputClickMonitor final : public ClickMonitor {
public:
    struct Options {
        // The display to watch; empty: the one in DISPLAY (where Qt's xcb platform is).
        std::string display;
        // The X windows of this process; absent: `visibleTopLevels()`.
        std::function<std::vector<uint32_t>()> ownWindows;
    };

    // Whether the display (empty: DISPLAY) can be opened and offers XInput 2.0 or later.
    [[nodiscard]] static bool isAvailable(const std::string& display = {});
    // The X window ids of the application's visible top-level windows.
    [[nodiscard]] static std::vector<uint32_t> visibleTopLevels();

    XInputClickMonitor();
    explicit XInputClickMonitor(Options options);
    ~XInputClickMonitor() override;
    XInputClickMonitor(const XInputClickMonitor&) = delete;
    XInputClickMonitor& operator=(const XInputClickMonitor&) = delete;

    void start(std::function<void()> onPress) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override { return m_running; }
    // Whether presses can be seen now: started, with a working connection.
    [[nodiscard]] bool isListening() const { return m_notifier != nullptr; }

private:
    // Opens the connection and selects the raw presses; false (and a log line) when it cannot.
    bool listen();
    void disconnect();
    void readEvents();
    // Whether the pointer lies in one of this process's windows.
    [[nodiscard]] bool pointerIsOnOwnWindow();
    void logOnce(const std::string& message);

    Options m_options;
    bool m_running = false;
    std::function<void()> m_onPress;
    // Bumped by every start and stop, so reports pending from an earlier start are dropped.
    uint64_t m_generation = 0;
    XcbConnection m_connection;
    uint8_t m_xinputOpcode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // A notifier let go while its own signal runs; freed when that returns.
    std::unique_ptr<QSocketNotifier> m_retired;
    // How deep the notifier's signal runs (a report may run a nested event loop).
    int m_reading = 0;
    bool m_logged = false;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
