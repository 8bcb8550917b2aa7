#pragma once

#include <functional>

// A timer of the app, behind an interface so tests fire it by advancing a fake clock
// instead of waiting. Made by a TimeSource; main thread only; destroying it stops it.
class Timer {
public:
    // How closely the firings follow the interval. Precise holds to the millisecond
    // (hold timers, frames: a coarse timer may fire up to 5 % early); Coarse allows about
    // 5 %; VeryCoarse rounds to whole seconds (minute checks).
    enum class Precision { Precise, Coarse, VeryCoarse };
    // Default-mode timers do not fire while a menu or a dialog is open; a firing due
    // meanwhile is held and delivered once when the last one closes.
    enum class Mode { Common, Default };
    enum class Repeat { Once, Forever };

    virtual ~Timer() = default;

    // (Re)starts the timer: the first firing after `seconds`, then every `seconds` for
    // Repeat::Forever. A non-finite or negative interval counts as 0.
    virtual void start(double seconds, Repeat repeat = Repeat::Forever) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // The interval of the last start, in seconds.
    [[nodiscard]] virtual double interval() const = 0;

    // Called on each firing. A one-shot timer is inactive by then, so the callback may
    // start it again.
    std::function<void()> onFire;
};
