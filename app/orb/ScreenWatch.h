#pragma once

#include <functional>

// One source of "the displays slept or woke" or "the screen locked or unlocked" events
// for the orb's simulation driver. Each event says which paused state it implies; the
// driver ignores repeats of its current state. Main thread.
class ScreenWatch {
public:
    virtual ~ScreenWatch() = default;
    // Starts delivering events to `paused` on the main thread, for the life of the object.
    virtual void start(std::function<void(bool paused)> paused) = 0;
};
