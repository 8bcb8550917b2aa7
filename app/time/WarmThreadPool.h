#pragma once

#include <QThreadPool>

#include <chrono>

// Makes every thread a QThreadPool may run at once, at start, and keeps them for the whole
// run. A pool left to itself makes its threads on demand and retires idle ones; each new
// QThread sets up an event dispatcher whose GLib main context needs a descriptor of its own,
// and GLib ends the process (SIGTRAP) when none is left. Filled, the pool hands every later
// task to a thread it already has and never makes another.
//
// Call from the thread that owns the pool's users (the main thread), before anything
// outside the process can reach it. Blocks until every thread runs, or until `timeout`
// when the system refuses one; a pool that got fewer threads is limited to those it got,
// so it does not try again later.
namespace WarmThreadPool {

// The number of the pool's threads that are running and kept (at least 1 for any pool
// that got a thread at all; 0 when none could be made).
[[nodiscard]] int fill(QThreadPool& pool, std::chrono::milliseconds timeout);

} // namespace WarmThreadPool
