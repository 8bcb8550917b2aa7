#include "app/time/WarmThreadPool.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Each warm-up task holds its thread until all of them run, so each one has a thread of
// its own: the pool cannot hand two of them to one thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
};

} // namespace

int WarmThreadPool::fill(QThreadPool& pool, std::chrono::milliseconds timeout)
{
    // Idle threads wait for the next task for ever instead of ending.
    pool.setExpiryTimeout(-1);
    const int wanted = pool.maxThreadCount();
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < wanted; ++i) {
        pool.start([gate, wanted] {
            std::unique_lock lock(gate->mutex);
            ++gate->arrived;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open || gate->arrived == wanted; });
        });
    }
    int arrived = 0;
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait_for(lock, timeout, [&] { return gate->arrived == wanted; });
        arrived = gate->arrived;
        gate->open = true;
    }
    gate->changed.notify_all();
    // A task whose thread never came runs later on one of the others and passes the open
    // gate at once. The pool stays within the threads it has.
    if (arrived > 0 && arrived < wanted)
        pool.setMaxThreadCount(arrived);
    return arrived;
}
