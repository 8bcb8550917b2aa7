/*
 * Raises real signals in the test process and checks that a live TerminationSignals passes them to
 * its callback through the Qt event loop, in the order they were raised. Nothing arrives until
 * events are processed, so the tests pump the loop through deliver(). The application is created
 * before any handler is installed, and the signal mask is compared both here and in a child
 * process.
 */
#include "app/shell/TerminationSignals.h"

#include "tests/testkit/FakeOrbPlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

bool blockedHere(int signal)
{
    // With a null new set, pthread_sigmask ignores SIG_BLOCK and only reads the calling thread's
    // mask.
    sigset_t mask;
    sigemptyset(&mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

// The signal mask a freshly started child process runs with.
std::uint64_t childBlockedMask()
{
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("grep '^SigBlk:' /proc/self/status")});
    EXPECT_TRUE(child.waitForFinished(10000));
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    bool ok = false;
    const std::uint64_t mask = line.section(QLatin1Char(':'), 1).trimmed().toULongLong(&ok, 16);
    EXPECT_TRUE(ok) << line.toStdString();
    return mask;
}

// Signal n sits at bit n - 1 of the kernel's mask: SIGTERM, 15, gives 0x4000.
constexpr std::uint64_t bit(int signal) { return std::uint64_t {1} << (signal - 1); }

// Stops after 5 s, so a lost signal shows up as a shorter list in the caller's comparison instead
// of a hang.
std::vector<int> deliver(std::vector<int>& received, std::size_t count)
{
    const QDeadlineTimer deadline(5000);
    while (received.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return received;
}

} // namespace

TEST(TerminationSignalsTest, EachSignalReachesTheMainLoopAndNothingIsBlocked)
{
    FakeOrb::application();
    std::vector<int> received;
    {
        TerminationSignals watcher([&](int signal) { received.push_back(signal); });
        ASSERT_TRUE(watcher.isWatching());
        EXPECT_FALSE(blockedHere(SIGINT));
        EXPECT_FALSE(blockedHere(SIGTERM));
        // A process started from here takes both signals as usual.
        EXPECT_EQ(childBlockedMask() & (bit(SIGINT) | bit(SIGTERM)), 0u);

        // The default action (the end of this test process) never runs.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        // No events ran between the three signals, yet the second SIGTERM is not merged with the
        // first.
        EXPECT_EQ(deliver(received, 3), (std::vector<int> {SIGTERM, SIGINT, SIGTERM}));

        // While one watcher lives, a second one stays inactive.
        TerminationSignals second([](int) {});
        EXPECT_FALSE(second.isWatching());
    }

    // The previous dispositions are back once the watcher is gone.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);

    // A new watcher works again.
    received.clear();
    TerminationSignals again([&](int signal) { received.push_back(signal); });
    ASSERT_TRUE(again.isWatching());
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(deliver(received, 1), std::vector<int> {SIGINT});
}

TEST(TerminationSignalsTest, ASignalBeforeTheWatcherWaitsForIt)
{
    FakeOrb::application();
    // The handler alone is enough to hold a signal until a watcher exists to report it.
    ASSERT_TRUE(TerminationSignals::install());
    ASSERT_EQ(::raise(SIGTERM), 0); // would end the test process without the handler
    std::vector<int> received;
    TerminationSignals watcher([&](int signal) { received.push_back(signal); });
    ASSERT_TRUE(watcher.isWatching());
    EXPECT_EQ(deliver(received, 1), std::vector<int> {SIGTERM});
}
