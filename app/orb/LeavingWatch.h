#pragma once

#include "app/orb/ClickMonitor.h"
#include "core/support/ThreadChecker.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class TimeSource;
class Timer;

// What an open sheet keeps watching so that it closes when the user goes elsewhere: a
// press in another application leaves at once; the pointer away from the bar's frame
// (grown by 40 points) leaves once it has stayed away 4 s, checked every 0.5 s, unless the
// owner is busy (a drop out, a press under way) meanwhile. Between start and stop at most
// one click monitor and one check timer run. Main thread only (checked in debug builds).
class LeavingWatch final {
public:
    static constexpr double kCheckSeconds = 0.5;
    static constexpr double kMargin = 40;
    static constexpr double kAwaySeconds = 4;

    // Handed in by the owner, which owns the watch: none of them outlives it.
    struct Hooks {
        std::function<QPointF()> pointer;   // the pointer, in the space of `barFrame`
        std::function<QRectF()> barFrame;
        std::function<bool()> isBusy;
        std::function<void()> leave;        // the user left: the owner closes the sheet
    };

    // `time` outlives the watch; an absent monitor never reports.
    LeavingWatch(TimeSource& time, std::unique_ptr<ClickMonitor> monitor, Hooks hooks);
    ~LeavingWatch();
    LeavingWatch(const LeavingWatch&) = delete;
    LeavingWatch& operator=(const LeavingWatch&) = delete;

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const;
    // One check of the pointer (what the timer does every 0.5 s).
    void check();

private:
    TimeSource& m_time;
    std::unique_ptr<ClickMonitor> m_monitor;
    Hooks m_hooks;
    std::unique_ptr<Timer> m_timer;
    std::optional<double> m_awaySince; // monotonic seconds
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
