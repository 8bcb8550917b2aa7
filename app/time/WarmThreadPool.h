#pragma once

#include <QThreadPool>

#include <chrono>
#include <memory>

// Makes every thread a QThreadPool may run at once, at start, and keeps them for the whole
// run. A pool left to itself makes its threads on demand and retires idle ones; each new
// QThread sets up an event dispatcher whose GLib main context needs a descriptor of its own,
// and GLib ends the process (SIGTRAP) when none is left. Filled, the pool hands every later
// task to a thread it already has and never makes another.
//
// Made, it starts making the threads and returns at once, so the rest of start-up runs
// meanwhile; wait() then blocks until every thread runs, or until its timeout when the
// system refused one, and limits a pool that got fewer threads to those it got, so it does
// not try again later. Gone without a wait, it lets the threads it made go on to other
// work. Main thread (the thread that owns the pool's users), before anything outside the
// process can reach them.
class WarmThreadPool final {
public:
    explicit WarmThreadPool(QThreadPool& pool);
    ~WarmThreadPool();
    WarmThreadPool(const WarmThreadPool&) = delete;
    WarmThreadPool& operator=(const WarmThreadPool&) = delete;

    // The number of the pool's threads that run and are kept: its maximum when all could
    // be made, 0 when none could.
    [[nodiscard]] int wait(std::chrono::milliseconds timeout);

    // Made and waited for at once.
    [[nodiscard]] static int fill(QThreadPool& pool, std::chrono::milliseconds timeout);

private:
    struct Gate;
    QThreadPool& m_pool;
    int m_wanted = 0;
    std::shared_ptr<Gate> m_gate;
};
