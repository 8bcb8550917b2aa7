#pragma once

#include "core/support/Executor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// An executor with a thread of its own: jobs run there one at a time, in the order
// they were posted. Stands in for the application's main thread where there is none
// (the core's tests, the benchmarks). Posts are accepted from any thread. The
// destructor runs the jobs already posted, then stops and joins the thread; it must
// not be called from a job.
class ThreadExecutor final : public Executor {
public:
    ThreadExecutor();
    ~ThreadExecutor() override;
    ThreadExecutor(const ThreadExecutor&) = delete;
    ThreadExecutor& operator=(const ThreadExecutor&) = delete;

    void post(std::function<void()> job) override;

    // The thread the jobs run on.
    [[nodiscard]] std::thread::id id() const { return m_thread.get_id(); }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_done = false;
    std::thread m_thread; // last: starts once the members above exist
};
