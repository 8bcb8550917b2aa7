/*
 * Checks that a ThreadExecutor runs posted jobs one at a time, in order, on a thread of its own,
 * and that its destructor finishes the queue. Jobs write to plain variables of the test, which
 * reads them after a latch or the destructor has shown that the jobs are done. Those variables are
 * declared before the executor, so they outlive its jobs.
 */
#include "core/support/ThreadExecutor.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

TEST(ThreadExecutorTest, RunsJobsInPostOrderOnItsOwnThread)
{
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::latch done(1);
    {
        ThreadExecutor executor;
        for (int i = 0; i < 100; ++i) {
            executor.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        // Posted last, so in post order it runs after the 100 jobs before it; once it counts down,
        // the vectors can be read without a lock.
        executor.post([&] { done.count_down(); });
        done.wait();
        ASSERT_EQ(order.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(order[i], i);
        for (const auto& id : threads)
            EXPECT_EQ(id, executor.id());
        EXPECT_NE(executor.id(), std::this_thread::get_id());
    }
}

TEST(ThreadExecutorTest, AcceptsPostsFromManyThreads)
{
    constexpr int kThreads = 8;
    constexpr int kJobs = 200;
    // Starts at -1 so that a poster's first job, number 0, passes the test for the last one plus
    // 1.
    std::vector<int> lastSeen(kThreads, -1);
    bool inOrder = true;
    // Counts 8 * 200 = 1600 jobs; joining the posters shows only that the jobs were posted, not
    // that they ran.
    std::latch done(kThreads * kJobs);
    ThreadExecutor executor;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int j = 0; j < kJobs; ++j) {
                executor.post([&, t, j] {
                    // Jobs run one at a time, so these need no lock; each poster's
                    // jobs keep the order it posted them in.
                    if (j != lastSeen[t] + 1)
                        inOrder = false;
                    lastSeen[t] = j;
                    done.count_down();
                });
            }
        });
    }
    for (auto& poster : posters)
        poster.join();
    done.wait();
    EXPECT_TRUE(inOrder);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(lastSeen[t], kJobs - 1);
}

TEST(ThreadExecutorTest, DestructorRunsTheJobsAlreadyPosted)
{
    int ran = 0;
    std::latch started(1);
    std::latch release(1);
    {
        ThreadExecutor executor;
        // Hold the thread so that the rest are still queued when the destructor runs.
        executor.post([&] {
            started.count_down();
            release.wait();
        });
        // Waits until the first job occupies the thread, so the ten jobs posted next have to queue
        // behind it.
        started.wait();
        for (int i = 0; i < 10; ++i)
            executor.post([&] { ++ran; });
        // Must come before the end of the block, or the destructor would wait for a job that is
        // itself waiting for this latch.
        release.count_down();
    }
    EXPECT_EQ(ran, 10);
}
