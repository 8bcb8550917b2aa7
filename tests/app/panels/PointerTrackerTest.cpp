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

// The window system's answers counted, and a clock the test moves.
struct PointerRig {
    QWidget window;
    int asked = 0;
    QPoint system {7, 9};
    std::chrono::steady_clock::time_point now {};
    PointerTracker tracker {[this] {
                                ++asked;
                                return system;
                            },
                            [this] { return now; }};

    void mouse(QEvent::Type type, QPoint global, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(1, 1), QPointF(global), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
};

TEST(PointerTrackerTest, AHeldButtonsMovesTellThePointerWithoutAskingTheWindowSystem)
{
    testApplication();
    PointerRig rig;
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
    rig.system = {351, 212};
    EXPECT_EQ(rig.tracker.position(), QPoint(351, 212)) << "released: the pointer may be anywhere";
    EXPECT_EQ(rig.asked, 2);
    rig.mouse(QEvent::MouseMove, {400, 400}, Qt::NoButton);
    EXPECT_EQ(rig.tracker.position(), QPoint(351, 212)) << "a move with nothing held tells nothing lasting";
    EXPECT_EQ(rig.asked, 3);
}

// Another client's grab takes the pointer without a release reaching this application.
TEST(PointerTrackerTest, AHeldPointerSilentForASecondIsAskedAboutOnceASecond)
{
    testApplication();
    PointerRig rig;
    rig.mouse(QEvent::MouseButtonPress, {100, 120}, Qt::LeftButton);
    rig.system = {500, 500};
    rig.now += 999ms;
    EXPECT_EQ(rig.tracker.position(), QPoint(100, 120));
    rig.now += 1ms;
    EXPECT_EQ(rig.tracker.position(), QPoint(500, 500));
    EXPECT_EQ(rig.asked, 1);
    rig.now += 500ms;
    EXPECT_EQ(rig.tracker.position(), QPoint(500, 500));
    EXPECT_EQ(rig.asked, 1) << "the answer is trusted for another second";
    rig.now += 500ms;
    (void)rig.tracker.position();
    EXPECT_EQ(rig.asked, 2);
}

} // namespace
