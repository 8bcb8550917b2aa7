#pragma once

#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QObject;

// Bakes a level of the orb's water (its 72 looping pictures) away from the main thread and
// hands the pictures back on the main thread. `done` is not called once `context` is gone.
// Tests pass a baker that runs the jobs when they choose. Main thread (submit and done).
class WaterBaker {
public:
    using Done = std::function<void(std::vector<QImage> frames)>;

    virtual ~WaterBaker() = default;
    virtual void submit(double level, QSizeF size, double scale, QObject* context, Done done) = 0;
};

// One worker thread at a low priority (nice 10), so a bake never competes with frames. The
// thread is made by the first baker, at start, and kept for the run: no bake ever makes a
// thread (a new thread needs a descriptor, and may come at a moment without one). Where
// that thread could not be made, each bake runs on the main thread instead, its pictures
// still handed over on a later turn of the event loop.
class ThreadWaterBaker final : public WaterBaker {
public:
    ThreadWaterBaker();

    void submit(double level, QSizeF size, double scale, QObject* context, Done done) override;
    // Blocks until no bake runs or waits (tests that end the application afterwards).
    static void waitForIdle();

private:
    bool m_hasThread = false;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
