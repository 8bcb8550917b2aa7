/*
 * Checks where a tracker believes the pointer to be, given mouse events and answers from the
 * window system. While a button is held the events are enough; otherwise each call to position()
 * asks, and takes an answer only if it was asked for after the last event. With no answer the last
 * known place stands. Time is a field that the tests move by hand, so no test waits.
 */
#include "app/panels/PointerTracker.h"

#include "tests/testkit/TestApplication.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// The window system's answers, counted; `answer` empty stands for a server that has not
// answered yet (or never will: a frozen one). A clock the test moves.
struct PointerRig {
    // Being a widget, this needs the application to exist, so each test calls testApplication()
    // before it makes a rig.
    QWidget window;
    int asked = 0;
    std::optional<PointerTracker::Answer> answer;
    std::chrono::steady_clock::time_point now {std::chrono::seconds(100)};
    // Comes last because its two callbacks read the fields above. An answer is used up when taken,
    // so one that is not renewed counts as silence.
    PointerTracker tracker {[this] {
                                ++asked;
                                return std::exchange(answer, std::nullopt);
                            },
                            [this] { return now; }};

    void mouse(QEvent::Type type, QPoint global, Qt::MouseButtons held)
    {
        // A move carries no button of its own; what is held during it comes in separately.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The local position is always (1, 1); the tests go by the global one.
        QMouseEvent event(type, QPointF(1, 1), QPointF(global), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    // Dates the answer back by the given time, as if the question had been sent earlier.
    void answers(QPoint at, std::chrono::milliseconds askedBefore = 0ms) { answer = {{at, now - askedBefore}}; }
};

TEST(PointerTrackerTest, AHeldButtonsMovesTellThePointerWithoutAskingTheWindowSystem)
{
    testApplication();
    PointerRig rig;
    rig.answers({7, 9});
    EXPECT_EQ(rig.tracker.position(), QPoint(7, 9)) << "nothing held: the window system is asked";
    EXPECT_EQ(rig.asked, 1);

    rig.mouse(QEvent::MouseButtonPress, {100, 120}, Qt::LeftButton);
    EXPECT_EQ(rig.tracker.position(), QPoint(100, 120));
    rig.mouse(QEvent::MouseMove, {340, 200}, Qt::LeftButton);
    rig.now += 16ms;
    EXPECT_EQ(rig.tracker.position(), QPoint(340, 200));
    EXPECT_EQ(rig.tracker.position(), QPoint(340, 200));
    EXPECT_EQ(rig.asked, 1) << "a drag's frames ask nothing";

    rig.mouse(QEvent::MouseButtonRelease, {350, 210}, Qt::NoButton);
    rig.now += 16ms;
    // The release was 16 ms ago and the question 20 ms ago, so this answer is 4 ms too old.
    rig.answers({300, 300}, 20ms);
    EXPECT_EQ(rig.tracker.position(), QPoint(350, 210)) << "an answer asked before the release is older than it";
    rig.now += 16ms;
    // Now 32 ms after the release and asked 10 ms ago, so this one is newer and wins.
    rig.answers({351, 212}, 10ms);
    EXPECT_EQ(rig.tracker.position(), QPoint(351, 212)) << "released: the pointer may be anywhere";
    EXPECT_EQ(rig.asked, 3);
}

// A frozen X server answers nothing: the pointer stays where it was last seen, and no
// call waits.
TEST(PointerTrackerTest, WithoutAnAnswerThePointerStaysWhereItWasLastSeen)
{
    testApplication();
    PointerRig rig;
    EXPECT_EQ(rig.tracker.position(), QPoint(0, 0)) << "nothing seen yet";
    rig.mouse(QEvent::MouseMove, {40, 50}, Qt::NoButton);
    for (int tick = 0; tick < 3; ++tick) {
        rig.now += 16ms;
        EXPECT_EQ(rig.tracker.position(), QPoint(40, 50));
    }
    // One question before the move and one in each of the three ticks: with nothing held, silence
    // doesn't stop the asking.
    EXPECT_EQ(rig.asked, 4);
}

// Another client's grab takes the pointer without a release reaching this application.
TEST(PointerTrackerTest, AHeldPointerSilentForASecondIsAskedAboutOnceASecond)
{
    testApplication();
    PointerRig rig;
    rig.mouse(QEvent::MouseButtonPress, {100, 120}, Qt::LeftButton);
    rig.now += 999ms;
    EXPECT_EQ(rig.tracker.position(), QPoint(100, 120));
    EXPECT_EQ(rig.asked, 0);
    // Reaches exactly 1000 ms of silence, the first moment at which a held pointer is asked about.
    rig.now += 1ms;
    rig.answers({500, 500});
    EXPECT_EQ(rig.tracker.position(), QPoint(500, 500));
    EXPECT_EQ(rig.asked, 1);
    rig.now += 500ms;
    EXPECT_EQ(rig.tracker.position(), QPoint(500, 500));
    EXPECT_EQ(rig.asked, 1) << "the answer is trusted for another second";
    rig.now += 500ms;
    (void)rig.tracker.position();
    // A full second after the last answer the question goes out again, though nothing is there to
    // answer it.
    EXPECT_EQ(rig.asked, 2);
}

} // namespace
