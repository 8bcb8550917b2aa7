#pragma once

#include <functional>

// Reports mouse-button presses aimed at other programs' windows, for the message sheet's
// leaving watch. Presses on this program's own windows are not reported. The X11 form reads
// XInput2 raw presses (app/platform/XInputClickMonitor); elsewhere nothing is reported.
// Main thread only; `onPress` runs on the main thread.
class ClickMonitor {
public:
    virtual ~ClickMonitor() = default;
    // Starts reporting; a second start replaces the callback.
    virtual void start(std::function<void()> onPress) = 0;
    // Stops reporting; harmless when not started.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
};
