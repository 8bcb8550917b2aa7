/*
 * Jobs pass from the posting threads through one mutex-guarded queue to a single worker loop.
 */
#include "core/support/ThreadExecutor.h"

#include <utility>

ThreadExecutor::ThreadExecutor()
    : m_thread([this] { run(); })
{
}

ThreadExecutor::~ThreadExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ThreadExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // Only the executor's own thread waits on this.
    m_changed.notify_one();
}

void ThreadExecutor::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_done || !m_jobs.empty(); });
        // Waking to an empty queue means m_done is set, so jobs still queued at destruction run
        // first.
        if (m_jobs.empty())
            return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The lock is released while the job runs, so the job can itself call post without
        // deadlock.
        lock.unlock();
        job();
        lock.lock();
    }
}
