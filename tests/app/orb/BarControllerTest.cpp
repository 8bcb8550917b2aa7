/*
 * Runs the bar's controller with real panels but a fake platform, pointer and clock, and checks
 * where the orb, its menu and the sheet stand. The fixture wires a BubbleController and a
 * BarController to each other: the bar follows the bubble controller's signals, and the bubble
 * controller asks the bar for its frames. refresh() brings the panels in line with the state, and
 * a drag changes the position in memory until its end writes it to orbPath. Frames on the core
 * side have y pointing up, while panel geometry is in Qt's y-down space.
 */
#include "app/orb/BarController.h"
#include "app/orb/OrbOutline.h"
#include "core/orb/OrbGeometry.h"

#include "app/layers/FrameClock.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbView.h"
#include "app/panels/HudWindow.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/NoWaterBaker.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Holds the parts that both controllers share. Members are destroyed in reverse order, so the bar
// goes before the bubble controller, store, clock and baker it was given.
class BarControllerTest : public ::testing::Test {
protected:
    BarControllerTest()
    {
        FakeOrb::application();
        // As the delegate wires them: the controller reads the bar's frames while it lives.
        auto p = rig.platform();
        // `bar` is looked up on each call, not when the lambda is made: it is still null here, and
        // a test may reset it later. Without a bar the frame is empty.
        p.orbFrame = [this] { return bar ? bar->orbFrame() : QRectF(); };
        p.barFrame = [this] { return bar ? bar->barFrame() : QRectF(); };
        ui = std::make_unique<BubbleController>(bubble, store, rig.time, frames, std::move(p));
    }

    // Makes the controller under test; the bubble controller already exists and is passed in.
    // Files and watched apps that should be there from the start have to be set up before this
    // call.
    BarController& make()
    {
        BarController::Options options;
        options.orbPath = orbPath;
        options.art = { [](const std::string&, double) { return QImage(); }, {} };
        // Reads the flag on each call, so a test can change `updates` without making a new
        // controller.
        options.updatesLoaded = [this] { return updates; };
        options.quit = [this] { ++quits; };
        options.showSetup = [this] { ++setups; };
        // The new controller is built before the old one is destroyed. A test that imitates a new
        // run resets `bar` first, so that the two don't overlap.
        bar = std::make_unique<BarController>(store, bubble, *ui, time, frames, baker, std::move(options));
        return *bar;
    }

    // Dereferences an optional, so these tests need a platform with a screen.
    [[nodiscard]] ScreenRect screen() const { return *BarController::screenRect(); }

    // The menu as plain text, with "---" for a separator, so that a whole menu can be compared at
    // once.
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (const auto& item : bar->menuItems())
            out.push_back(item.isSeparator() ? "---" : item.title.toStdString());
        return out;
    }

    TempFolder folder;
    std::filesystem::path orbPath = folder.path() / "orb.json";
    FakeOrb::Rig rig;
    FakeTimeSource& time = rig.time;
    FrameClock frames { time };
    NoWaterBaker baker;
    WidgetStore store;
    Bubble bubble;
    std::unique_ptr<BubbleController> ui;
    std::unique_ptr<BarController> bar;
    bool updates = false;
    int quits = 0;
    int setups = 0;
};

// Compares the origin and the width; 112.2 is the side of the orb's square.
void expectFrame(QRectF frame, double x, double y)
{
    EXPECT_NEAR(frame.x(), x, 1e-9);
    EXPECT_NEAR(frame.y(), y, 1e-9);
    EXPECT_NEAR(frame.width(), 112.2, 1e-9);
}

} // namespace

TEST_F(BarControllerTest, FirstRefreshShowsTheOrbAtTheDefaultSpot)
{
    auto& b = make();
    EXPECT_FALSE(b.orbPanel().isVisible());
    b.refresh();
    EXPECT_TRUE(b.orbPanel().isVisible());
    const ScreenRect s = screen();
    const auto spot = BarPlacement::defaultOrigin(s, *BarController::visibleRect());
    expectFrame(b.orbFrame(), spot->x, spot->y);
    EXPECT_EQ(ui->orbFrame(), b.orbFrame());
    // In Qt's space: the orb's square above the bottom edge, left of the centre, within a
    // pixel, in the middle of a window that has room round it for the badges.
    const QRect geometry = b.orbPanel().geometry();
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // The room on each side of the orb's square in its larger window. The points tested below are
    // measured from it.
    const double offset = (geometry.width() - OrbGeometry::kSize) / 2;
    EXPECT_NEAR(offset, OrbOutline::kWindowMargin, 1);
    EXPECT_EQ(geometry.width(), geometry.height());
    const QRectF square = QRectF(geometry).adjusted(offset, offset, -offset, -offset);
    // QRect::bottom() is the last row inside, so 1 is added to get the edge itself; the orb stands
    // 28 above that.
    EXPECT_NEAR(square.bottom(), primary.bottom() + 1 - 28, 1);
    EXPECT_LT(square.right(), primary.center().x());
    // Clicks and the compositor's blur only on the round orb, not in the square's corners
    // nor round it.
    ASSERT_TRUE(b.orbPanel().inputRegion());
    // The orb's radius is about 56. Its centre and a point 3 below its top are inside; the
    // square's corner, about 76 from the centre, the window's corner and a point 3 above the orb
    // are not.
    for (const QRegion& region : {b.orbPanel().blurRegion(), *b.orbPanel().inputRegion()}) {
        EXPECT_TRUE(region.contains(QPointF(offset + 56, offset + 56).toPoint()));
        EXPECT_TRUE(region.contains(QPointF(offset + 56, offset + 3).toPoint()));
        EXPECT_FALSE(region.contains(QPointF(offset + 2, offset + 2).toPoint()));
        EXPECT_FALSE(region.contains(QPoint(2, 2)));
        EXPECT_FALSE(region.contains(QPointF(offset + 56, offset - 3).toPoint()));
    }
}

TEST_F(BarControllerTest, SavedPositionIsClampedToTheScreen)
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // controller is made.
    std::ofstream(orbPath) << R"({"x":1,"y":1})";
    auto& b = make();
    b.refresh();
    const ScreenRect s = screen();
    // Saved values are fractions of the room the orb can move in, so 1 means 28 short of the far
    // edge, with the orb's whole side inside that margin.
    expectFrame(b.orbFrame(), s.maxX() - 112.2 - 28, s.maxY() - 112.2 - 28);
}

TEST_F(BarControllerTest, BadSavedFilesFallBackToTheDefaultSpot)
{
    // In turn: a value of the wrong type, a number too large for a double, numbers far outside 0
    // to 1, and broken JSON. Opening the stream empties the file, so nothing of the previous case
    // stays.
    for (const char* text : { R"({"x":"left","y":0.5})", R"({"x":1e999,"y":0.5})", R"({"x":-3,"y":900})", "[" }) {
        SCOPED_TRACE(text);
        std::ofstream(orbPath) << text;
        auto& b = make();
        b.refresh();
        EXPECT_FALSE(b.savedOrb());
        const auto spot = BarPlacement::defaultOrigin(screen(), *BarController::visibleRect());
        expectFrame(b.orbFrame(), spot->x, spot->y);
    }
}

TEST_F(BarControllerTest, DragFollowsTheOrbStopsAtTheMarginAndSavesWhereItWasLetGo)
{
    auto& b = make();
    b.refresh();
    // Far past the left and top edges: the orb stops at both margins, which are the fractions 0
    // and 1.
    b.moveOrb({ -4000, 9000 });
    const ScreenRect s = screen();
    expectFrame(b.orbFrame(), s.minX() + 28, s.maxY() - 112.2 - 28);
    ASSERT_TRUE(b.savedOrb());
    EXPECT_EQ(*b.savedOrb(), (OrbPosition { 0, 1 }));
    EXPECT_FALSE(std::filesystem::exists(orbPath)); // only at the end of the drag
    // moveOrb() takes the corner of the square, so half its side, 56.1, is taken off to centre it.
    // That is the middle of the free room, hence 0.5 on both axes.
    b.moveOrb({ s.midX() - 56.1, s.midY() - 56.1 });
    b.commitOrb();
    const auto saved = OrbPosition::load(orbPath);
    ASSERT_TRUE(saved);
    EXPECT_NEAR(saved->x, 0.5, 1e-9);
    EXPECT_NEAR(saved->y, 0.5, 1e-9);
    // A new run stands it there again.
    bar.reset();
    auto& again = make();
    again.refresh();
    expectFrame(again.orbFrame(), s.midX() - 56.1, s.midY() - 56.1);
}

TEST_F(BarControllerTest, MenuListsStopWatchingItemsThenTheFixedOnes)
{
    bubble.load({ { "org.gnome.Nautilus", "Files" }, { "org.example.Chat", "Chat" } });
    make();
    EXPECT_EQ(titles(), (std::vector<std::string> { "Stop watching Files\u2026", "Stop watching Chat\u2026", "---",
                                                    "Put the orb back", "Setup\u2026", "---", "Quit Sorvane" }));
    updates = true;
    // The update item goes in after Setup, at the place where the second separator stood.
    EXPECT_EQ(titles()[5], "Check for Updates\u2026");
    bubble.load({});
    updates = false;
    // With no app watched, the separator under the stop items goes as well.
    EXPECT_EQ(titles(), (std::vector<std::string> { "Put the orb back", "Setup\u2026", "---", "Quit Sorvane" }));
}

TEST(BarControllerMenuTest, MenuStandsBesideTheOrbOnEveryEdgeAndNeverCoversIt)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(220, 160);
    struct Case {
        const char* name;
        QRect orb;
        QRect screen;
        QPoint at;
    };
    // In the first case x = 600 + 56 − 110 = 546 and y = 500 − 6 − 160 = 334. At the top edge
    // there is no room above, so y = 112 + 6 = 118. On the low screen neither fits, so x = 600 +
    // 112 + 6 = 718; at its right edge the menu goes to the left instead, at 1168 − 6 − 220 = 942.
    const Case cases[] = {
        // Centred above, 6 points clear.
        {"middle", QRect(600, 500, 112, 112), screen, QPoint(546, 334)},
        {"bottom edge", QRect(600, 688, 112, 112), screen, QPoint(546, 522)},
        // The top edge: below it instead.
        {"top edge", QRect(600, 0, 112, 112), screen, QPoint(546, 118)},
        {"top-left corner", QRect(0, 10, 112, 112), screen, QPoint(0, 128)},
        {"top-right corner", QRect(1168, 10, 112, 112), screen, QPoint(1060, 128)},
        // Left and right edges: above, kept on the screen.
        {"left edge", QRect(0, 400, 112, 112), screen, QPoint(0, 234)},
        {"right edge", QRect(1168, 400, 112, 112), screen, QPoint(1060, 234)},
        // A screen too low for the menu above or below: beside the orb.
        {"low screen", QRect(600, 20, 112, 112), QRect(0, 0, 1280, 150), QPoint(718, 0)},
        {"low screen, right edge", QRect(1168, 20, 112, 112), QRect(0, 0, 1280, 150), QPoint(942, 0)},
        // A second screen to the right of the first.
        {"second screen", QRect(1300, 0, 112, 112), QRect(1280, 0, 1920, 1080), QPoint(1280, 118)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = BarController::menuPosition(c.orb, menu, c.screen);
        EXPECT_EQ(at, c.at);
        EXPECT_FALSE(QRect(at, menu).intersects(c.orb));
        // The low screens are 150 high and the menu 160, so it can't fit inside them; there the
        // check against covering the orb is the one that counts.
        if (menu.height() <= c.screen.height()) {
            EXPECT_TRUE(c.screen.contains(QRect(at, menu)));
        }
    }
}

TEST_F(BarControllerTest, MenuItemsDoWhatTheySay)
{
    bubble.load({ { "org.gnome.Nautilus", "Files" } });
    auto& b = make();
    b.refresh();
    b.moveOrb({ 100, 100 });
    b.commitOrb();
    ASSERT_TRUE(std::filesystem::exists(orbPath));
    // Taken once and kept, so the indices below stay the same after the first item removes the
    // watched app: 0 stop, 1 separator, 2 put back, 3 setup, 4 separator, 5 quit.
    auto items = b.menuItems();
    items[0].run();
    EXPECT_TRUE(bubble.watched().empty());
    items[2].run(); // Put the orb back
    // Putting the orb back deletes the saved file as well as the position in memory; otherwise the
    // next run would bring the old spot back.
    EXPECT_FALSE(std::filesystem::exists(orbPath));
    EXPECT_FALSE(b.savedOrb());
    const auto spot = BarPlacement::defaultOrigin(screen(), *BarController::visibleRect());
    expectFrame(b.orbFrame(), spot->x, spot->y);
    items[3].run();
    EXPECT_EQ(setups, 1);
    items.back().run();
    EXPECT_EQ(quits, 1);
}

TEST_F(BarControllerTest, OpenSheetIsPlacedBesideTheOrbAndAnchoredAtTheIcon)
{
    bubble.load({ { "app.one", "One" }, { "app.two", "Two" } });
    auto& b = make();
    std::vector<QPointF> placed;
    const Connection c = b.sheetPlaced.connect([&](QPointF origin) { placed.push_back(origin); });
    b.refresh();
    // A refresh with no app selected places no sheet and announces nothing.
    EXPECT_TRUE(placed.empty()); // closed
    ui->select(std::string("app.two"));
    b.refresh();
    ASSERT_EQ(placed.size(), 1u);
    const auto placement = b.sheetPlacement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->diagonal, BarPlacement::SheetDiagonal::UpRight); // the default spot is low and left
    const QRectF orb = b.orbFrame();
    const auto icon = ui->sim().position("app.two");
    ASSERT_TRUE(icon);
    // Works out the anchor anew from the orb's centre, the icon's place in the simulation and the
    // sheet's origin, to show that the controller passed on the anchor for this very placement.
    const OrbPoint expected = BarPlacement::sheetAnchor({ orb.center().x(), orb.center().y() }, *icon,
                                                        placement->origin);
    EXPECT_NEAR(ui->sheetAnchor().x, expected.x, 1e-9);
    EXPECT_NEAR(ui->sheetAnchor().y, expected.y, 1e-9);
    // The bar's frame must take in the whole 336 × 336 sheet beside the orb.
    EXPECT_TRUE(b.barFrame().contains(QRectF(placement->origin.x, placement->origin.y, 336, 336)));
}

TEST_F(BarControllerTest, AnnouncementsAskForOneRefreshLater)
{
    auto& b = make();
    EXPECT_FALSE(b.isRefreshScheduled());
    ASSERT_TRUE(bubble.watch("app.one", "One"));
    // A second change before the event loop turns. The refresh is just scheduled so far, so the
    // panel is still hidden until processEvents() runs it.
    ui->ripple(0.5);
    EXPECT_TRUE(b.isRefreshScheduled());
    EXPECT_FALSE(b.orbPanel().isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.isRefreshScheduled());
    EXPECT_TRUE(b.orbPanel().isVisible());
}

TEST_F(BarControllerTest, OrbPressesAndWheelReachTheOrbController)
{
    bubble.load({ { "app.one", "One" }, { "app.two", "Two" } });
    auto& b = make();
    b.refresh();
    OrbView& view = b.orbView();
    const QPointF origin = view.squareOrigin();
    // A tap in the water, away from the hub, opens the sheet on an app.
    const QPoint water = (origin + QPointF(56.1, 100)).toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, water);
    EXPECT_TRUE(ui->pressing());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, water);
    EXPECT_FALSE(ui->pressing());
    EXPECT_TRUE(ui->isOpen());

    // Opening the sheet sets the icons moving. They must come to rest first, or isRunning() at the
    // end would be true without the wheel.
    ASSERT_TRUE(rig.runToRest(ui->sim()));
    const QPointF at = origin + QPointF(30, 56.1);
    // An angle delta of 120 is one notch of a common wheel. sendEvent() delivers it at once, so
    // the result can be checked on the next line.
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_TRUE(ui->sim().isRunning());
}

TEST_F(BarControllerTest, ADragMovesTheOrbAndItsEndIsSaved)
{
    auto& b = make();
    b.refresh();
    const QRectF before = b.orbFrame();
    // A press in the water dragged 40 right and 25 up, then let go.
    const QPointF water(56.1, 100);
    ui->orbPressChanged(water);
    // The drag is measured from the platform's pointer and not from the point passed in, which
    // stays the same because the orb moves along with the pointer.
    rig.pointer += QPointF(40, 25);
    ui->orbPressChanged(water);
    EXPECT_EQ(ui->press(), BubbleController::Press::moving);
    EXPECT_NEAR(b.orbFrame().x(), before.x() + 40, 1e-9);
    EXPECT_NEAR(b.orbFrame().y(), before.y() + 25, 1e-9);
    b.refresh();
    EXPECT_NEAR(b.orbFrame().x(), before.x() + 40, 1e-9) << "a refresh leaves a dragged orb where it is";
    // The move so far is held in memory; the file is written when the press ends.
    EXPECT_FALSE(std::filesystem::exists(orbPath));
    ui->orbPressEnded(water);
    EXPECT_TRUE(OrbPosition::load(orbPath));
    // Gone with the bar: the controller's announcements reach nothing, its frames are zero.
    bar.reset();
    // Emitted with no bar left: its connections must have ended with it, or these calls would
    // reach a destroyed object.
    ui->orbDragged.emit({ 0, 0 });
    ui->orbDragEnded.emit();
    EXPECT_EQ(ui->orbFrame(), QRectF());
}
