#pragma once

#include <functional>

// Reports mouse-button presses aimed at other programs' windows, for the message sheet's
// leaving watch. Presses on this program's own windows are not reported. The X11 form reads
// XInput 2 raw presses (app/platform/XInputClickMonitor.h); elsewhere `NoClickMonitor` stands in.
// Main thread only; `onPress` runs on the main thread.
class ClickMonitor {
public:
    virtual ~ClickMonitor() = default;
    // Starts reporting; a second start replaces the callback.
    virtual void start(std::function<void()> onPress) = 0;
    // Stops reporting; harmless when not started. May be called from within `onPress`.
    virtual void stop() = 0;
    // Between start and stop, whether or not presses can actually be seen.
    [[nodiscard]] virtual bool isRunning() const = 0;
};

// The monitor of a desktop that cannot tell where other programs' presses go: it keeps its
// started state and never reports.
class NoClickMonitor final : public ClickMonitor {
public:
    void start(std::function<void()>) override { m_running = true; }
    void stop() override { m_running = false; }
    [[nodiscard]] bool isRunning() const override { return m_running; }

private:
    bool m_running = false;
};
