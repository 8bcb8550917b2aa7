#include "app/time/WarmThreadPool.h"

#include <condition_variable>
#include <mutex>

// Each warm-up task holds its thread until all of them run, so each one has a thread of
// its own: the pool cannot hand two of them to one thread.
struct WarmThreadPool::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
};

WarmThreadPool::WarmThreadPool(QThreadPool& pool)
    : m_pool(pool)
    , m_wanted(pool.maxThreadCount())
    , m_gate(std::make_shared<Gate>())
{
    // Idle threads wait for the next task for ever instead of ending.
    m_pool.setExpiryTimeout(-1);
    for (int i = 0; i < m_wanted; ++i) {
        m_pool.start([gate = m_gate, wanted = m_wanted] {
            std::unique_lock lock(gate->mutex);
            ++gate->arrived;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open || gate->arrived == wanted; });
        });
    }
}

WarmThreadPool::~WarmThreadPool()
{
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->open = true;
    }
    m_gate->changed.notify_all();
}

int WarmThreadPool::wait(std::chrono::milliseconds timeout)
{
    int arrived = 0;
    {
        std::unique_lock lock(m_gate->mutex);
        m_gate->changed.wait_for(lock, timeout, [&] { return m_gate->arrived == m_wanted; });
        arrived = m_gate->arrived;
        m_gate->open = true;
    }
    m_gate->changed.notify_all();
    // A task whose thread never came runs later on one of the others and passes the open
    // gate at once. The pool stays within the threads it has.
    if (arrived > 0 && arrived < m_wanted)
        m_pool.setMaxThreadCount(arrived);
    return arrived;
}

int WarmThreadPool::fill(QThreadPool& pool, std::chrono::milliseconds timeout)
{
    return WarmThreadPool(pool).wait(timeout);
}
