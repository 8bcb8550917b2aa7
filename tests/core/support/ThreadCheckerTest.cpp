/*
 * Checks that a ThreadChecker knows the thread that made it, and that in debug builds a guarded
 * method called from another thread aborts with a message.
 */
#include "core/support/ThreadChecker.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadCheckerTest, OnlyTheMakersThreadIsCurrent)
{
    const ThreadChecker checker;
    EXPECT_TRUE(checker.isCurrent());
    checker.check(__func__);
    // Starts as true so that the false expected below has to come from the other thread.
    bool elsewhere = true;
    std::thread([&] { elsewhere = checker.isCurrent(); }).join();
    EXPECT_FALSE(elsewhere);
}

#if !defined(NDEBUG)
namespace {

struct MainThreadOnly {
    void touch() const { SORVANE_CHECK_THREAD(m_threadChecker); }
    SORVANE_THREAD_CHECKER(m_threadChecker);
};

} // namespace

TEST(ThreadCheckerDeathTest, ACallFromAnotherThreadAbortsNamingTheFunction)
{
    // The threadsafe style runs the test binary anew for the child process instead of carrying on
    // from a bare fork, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MainThreadOnly object;
    object.touch();
    EXPECT_DEATH(std::thread([&] { object.touch(); }).join(), "touch called on a thread other than");
}
#endif
