/*
 * Checks the fake clock the other tests rely on, then the Qt clock and the menu tracker behind its
 * modal rule. The fake runs callbacks inside advance() or setModal(), so those tests need no
 * waiting. The Qt tests use a real application object and, for the held timer, a short stretch of
 * real event processing. The tracker is a single shared instance, so each test must leave it
 * non-modal for the next.
 */
#include "app/time/ModalTracker.h"
#include "app/time/QtTimeSource.h"
#include "tests/testkit/FakeTimeSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Qt allows one application object and keeps references to argc and argv, so all of them are
// static and made on the first call.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "sorvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

TEST(FakeTimeSourceTest, FiresInTimeOrderAtEachDueTime)
{
    FakeTimeSource time;
    std::vector<std::pair<std::string, long>> log;
    auto hold = time.makeTimer(Timer::Precision::Precise);
    auto frame = time.makeTimer(Timer::Precision::Precise);
    // The fake's media clock starts at 1000 seconds; subtracting that and rounding to milliseconds
    // gives whole numbers to compare.
    hold->onFire = [&] { log.emplace_back("hold", std::lround((time.mediaTime() - 1000) * 1000)); };
    frame->onFire = [&] { log.emplace_back("frame", std::lround((time.mediaTime() - 1000) * 1000)); };
    hold->start(0.3, Timer::Repeat::Once);
    // Repeats by default, so it fires at 125, 250, 375 and 500 ms, the last exactly at the end of
    // the advance, with the single shot falling between at 300.
    frame->start(0.125);
    time.advance(0.5);
    const std::vector<std::pair<std::string, long>> expected{
        {"frame", 125}, {"frame", 250}, {"hold", 300}, {"frame", 375}, {"frame", 500}};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(hold->isActive());
    EXPECT_TRUE(frame->isActive());
    EXPECT_DOUBLE_EQ(time.mediaTime(), 1000.5);
}

TEST(FakeTimeSourceTest, CallbackMayRestartOrDestroyTimers)
{
    FakeTimeSource time;
    int count = 0;
    auto once = time.makeTimer(Timer::Precision::Coarse);
    std::unique_ptr<Timer> victim = time.makeTimer(Timer::Precision::Coarse);
    once->onFire = [&] {
        if (++count < 3)
            once->start(1, Timer::Repeat::Once);
        // Destroyed at the first firing, one second in and before its own 2.5, while advance() is
        // still running. The other timer restarts itself twice and fires at 1, 2 and 3.
        victim.reset();
    };
    victim->start(2.5, Timer::Repeat::Once);
    once->start(1, Timer::Repeat::Once);
    time.advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(victim, nullptr);
}

TEST(FakeTimeSourceTest, DefaultModeTimerHoldsWhileModalAndFiresOnce)
{
    FakeTimeSource time;
    int tick = 0;
    int common = 0;
    auto tickTimer = time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Default);
    auto commonTimer = time.makeTimer(Timer::Precision::Coarse);
    tickTimer->onFire = [&] { ++tick; };
    commonTimer->onFire = [&] { ++common; };
    tickTimer->start(1);
    commonTimer->start(1);
    time.setModal(true);
    // Five firings fall due for both timers; the default-mode one keeps only a single firing,
    // delivered as soon as the modal state ends.
    time.advance(5);
    EXPECT_EQ(tick, 0);
    EXPECT_EQ(common, 5);
    time.setModal(false);
    EXPECT_EQ(tick, 1);
    time.advance(1);
    EXPECT_EQ(tick, 2);
}

TEST(QtTimeSourceTest, ClocksAreSinceTheirEpochs)
{
    QtTimeSource time;
    EXPECT_GT(time.wallTime(), 1.7e9);
    // The offset is the seconds from the start of 1970 to the start of 2001; the tolerance of one
    // covers the two separate clock reads.
    EXPECT_NEAR(time.wallTime2001(), time.wallTime() - 978307200, 1);
    const double a = time.mediaTime();
    EXPECT_GE(time.mediaTime(), a);
}

TEST(QtTimeSourceTest, DefaultModeTimerHeldWhileAMenuIsOpen)
{
    app();
    QtTimeSource time;
    int fired = 0;
    auto timer = time.makeTimer(Timer::Precision::Precise, Timer::Mode::Default);
    timer->onFire = [&] { ++fired; };
    // Stands in for an open menu and must be matched by leave(), which delivers the held firing
    // before it returns.
    ModalTracker::instance().enter();
    timer->start(0.001);
    QElapsedTimer wait;
    wait.start();
    // A real QTimer needs real time to fire; a few milliseconds of event processing.
    while (wait.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->isActive());
    ModalTracker::instance().leave();
    EXPECT_EQ(fired, 1);
    timer->stop();
}

TEST(ModalTrackerTest, CountsTopLevelMenus)
{
    app();
    QMenu menu;
    menu.addAction("x");
    EXPECT_FALSE(ModalTracker::instance().isModal());
    // popup() returns at once, unlike exec(), so the state can be checked while the menu is open.
    menu.popup(QPoint(0, 0));
    EXPECT_TRUE(ModalTracker::instance().isModal());
    menu.hide();
    EXPECT_FALSE(ModalTracker::instance().isModal());
}

} // namespace
