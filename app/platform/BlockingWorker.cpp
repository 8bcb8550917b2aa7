#include "app/platform/BlockingWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct BlockingWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<std::function<void()>()>> jobs;
    BlockingWorker* owner = nullptr; // cleared, under the mutex, when the owner goes
    bool stop = false;
    bool busy = false;
};

BlockingWorker::BlockingWorker(QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    m_thread = std::thread(&BlockingWorker::loop, m_state);
}

BlockingWorker::~BlockingWorker()
{
    bool busy = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
        m_state->stop = true;
        m_state->jobs.clear();
        busy = m_state->busy;
    }
    m_state->wake.notify_one();
    // A job stuck in a call that never returns keeps its thread; the state it
    // shares lives as long as the thread does.
    if (busy)
        m_thread.detach();
    else
        m_thread.join();
}

std::size_t BlockingWorker::pending() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->jobs.size() + (m_state->busy ? 1 : 0);
}

void BlockingWorker::post(std::function<std::function<void()>()> job)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_one();
}

void BlockingWorker::loop(std::shared_ptr<State> state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stop || !state->jobs.empty(); });
        if (state->stop)
            return;
        auto job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->busy = true;
        lock.unlock();
        auto done = job();
        job = nullptr;
        lock.lock();
        state->busy = false;
        // Posted under the mutex, so the owner cannot go in between.
        if (state->owner && done)
            QMetaObject::invokeMethod(state->owner, std::move(done), Qt::QueuedConnection);
        else if (done) {
            lock.unlock();
            done = nullptr; // whatever it holds goes outside the lock
            lock.lock();
        }
    }
}
