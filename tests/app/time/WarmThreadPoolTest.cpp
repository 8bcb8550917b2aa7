/*
 * Proves that a filled pool can run as many tasks at once as it has threads without creating
 * another thread. The pool is filled first, then the process's descriptor limit is lowered below
 * what is in use, and three blocking tasks are started. They can all be running together only if
 * three threads already exist.
 */
#include "app/time/WarmThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <sys/resource.h>

namespace {

// Linux lists one entry per thread of the process in this folder.
std::size_t threadsOfThisProcess()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The count includes the descriptor opened to read the folder itself.
std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Tasks that each hold their thread until the test lets them all go.
struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int finished = 0;
    bool released = false;

    void run()
    {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        // The condition covers spurious wake-ups and a release that came before this wait began.
        changed.wait(lock, [&] { return released; });
        ++finished;
        changed.notify_all();
    }
    bool waitForRunning(int n)
    {
        std::unique_lock lock(mutex);
        // The timeout turns a task that never gets a thread into a false result instead of a hang.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return running == n; });
    }
    bool releaseAndWaitForFinished(int n)
    {
        std::unique_lock lock(mutex);
        released = true;
        changed.notify_all();
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished == n; });
    }
};

TEST(WarmThreadPoolTest, AFilledPoolRunsAllItsTasksAtOnceWithoutDescriptorsOrANewThread)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    ASSERT_EQ(WarmThreadPool::fill(pool, std::chrono::seconds(20)), 3);
    EXPECT_EQ(pool.maxThreadCount(), 3);
    // A negative timeout keeps idle threads from ever expiring, so they stay warm.
    EXPECT_EQ(pool.expiryTimeout(), -1);
    const std::size_t threads = threadsOfThisProcess();

    // A thread made now would need a descriptor for its event dispatcher, and GLib would
    // end this process for the lack of it.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    // Only the soft limit is lowered, so it can be raised again. With 40 descriptors open it
    // becomes 20, and another open fails.
    none.rlim_cur = std::max<rlim_t>(3, openDescriptors() / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    Held held;
    for (int i = 0; i < 3; ++i)
        pool.start([&held] { held.run(); });
    const bool allRan = held.waitForRunning(3);
    // Restored before the checks, since counting threads opens a folder and needs a descriptor.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_TRUE(allRan);
    EXPECT_EQ(threadsOfThisProcess(), threads);
    EXPECT_TRUE(held.releaseAndWaitForFinished(3));
    // The tasks use `held`, which is destroyed before the pool, so they must be done by here.
    pool.waitForDone();
}

} // namespace
