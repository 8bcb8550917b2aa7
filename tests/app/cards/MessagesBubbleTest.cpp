#include "app/cards/MessagesBubble.h"
#include "app/cards/SheetHost.h"
#include "app/orb/BubbleController.h"

#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/app/cards/CardsTestSupport.h"
#include "tests/app/cards/ControllerSheetHost.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/ImageDifference.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWheelEvent>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kDay = 86400;

class MessagesBubbleTest : public testing::Test {
protected:
    MessagesBubbleTest()
    {
        CardsTest::app();
        bubble.load({{"org.Chat", "Chat"}, {"org.Mail", "Mail"}});
        ui = std::make_unique<BubbleController>(bubble, store, rig.time, frames, rig.platform());
        host = std::make_unique<ControllerSheetHost>(*ui);
        sheet = std::make_unique<MessagesBubble>(bubble, ui->sheet(), *host, scroll, rig.time, frames);
    }

    void notify(const std::string& app, const std::string& id, std::optional<std::string> title,
                std::optional<std::string> body, double ago = 60)
    {
        (void)ui->notify(AppNotification{.id = id, .app = app, .title = std::move(title), .body = std::move(body),
                                         .date = rig.time.wallTime() - ago});
    }

    // Opens the sheet on `app` and shows its window, as the bar does.
    void open(const std::string& app)
    {
        ui->select(app);
        sheet->show();
        sheet->frame();
    }

    QImage grab(double ratio = 2)
    {
        QImage image(static_cast<int>(336 * ratio), static_cast<int>(336 * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(70, 90, 120));
        QPainter painter(&image);
        sheet->render(painter);
        return image;
    }

    // The panel point of a row's centre.
    QPointF rowCentre(double dy) const { return {48 + 120, 48 + 120 + dy}; }

    FakeOrb::Rig rig;
    FrameClock frames{rig.time};
    WidgetStore store;
    Bubble bubble;
    MessagesScroll scroll;
    std::unique_ptr<BubbleController> ui;
    std::unique_ptr<ControllerSheetHost> host;
    std::unique_ptr<MessagesBubble> sheet;
};

TEST_F(MessagesBubbleTest, EmptySheetNamesTheAppOrIt)
{
    open("org.Chat");
    EXPECT_TRUE(sheet->entries().empty());
    EXPECT_TRUE(sheet->placedRows().empty());
    rig.time.advance(1);
    CardsTest::save(grab(), "sheet-empty");

    ui->select("org.unwatched");
    sheet->frame();
    EXPECT_EQ(sheet->appID(), "org.unwatched");
    EXPECT_TRUE(sheet->entries().empty());
}

TEST_F(MessagesBubbleTest, RowsReadTitleBoldThenBodyAndMeasureWithThePinnedFont)
{
    ASSERT_TRUE(CardsTest::hasPinnedFont());
    notify("org.Chat", "1", "Ada", std::string("See you"));
    notify("org.Chat", "2", "Build finished", std::nullopt);
    notify("org.Chat", "3", "Grace",
           std::string("The meeting moved to the small room on the third floor, bring the printouts and the "
                       "coffee, and tell everyone else who asked about it yesterday afternoon"));
    open("org.Chat");
    ASSERT_EQ(sheet->entries().size(), 3u);
    // Newest first.
    const MessageRowView& longRow = sheet->rowView(0);
    const MessageRowView& titleOnly = sheet->rowView(1);
    const MessageRowView& shortRow = sheet->rowView(2);
    EXPECT_EQ(shortRow.said(), "Ada See you");
    EXPECT_EQ(shortRow.text().name, "Ada");
    EXPECT_EQ(titleOnly.said(), "Build finished");
    EXPECT_FALSE(titleOnly.text().name);
    // A one-line row stays one line although the font's own lines are taller than 16.5.
    EXPECT_EQ(shortRow.lines(), 1);
    EXPECT_DOUBLE_EQ(shortRow.height(), 38);
    EXPECT_EQ(longRow.lines(), 3);
    EXPECT_DOUBLE_EQ(longRow.height(), 63.5);
}

TEST_F(MessagesBubbleTest, CountNarrowsTheMeasure)
{
    // A text that fits one line at 124 points but not at 100.
    const std::string words = "Lunch at noon?";
    const NoteGroup::Entry one{AppNotification{.id = "a", .app = "org.Chat", .body = words}, 1};
    const NoteGroup::Entry three{AppNotification{.id = "b", .app = "org.Chat", .body = words}, 3};
    const double width = QFontMetricsF(MessageRowView::font()).horizontalAdvance(QString::fromStdString(words));
    ASSERT_GT(width, 100);
    ASSERT_LT(width, 124);
    EXPECT_EQ(MessageRowView(one).lines(), 1);
    EXPECT_EQ(MessageRowView(three).lines(), 2);
    EXPECT_DOUBLE_EQ(MessageRowView(three).height(), 47);
}

TEST_F(MessagesBubbleTest, FirstFrameAfterAResetStepsOneSixtieth)
{
    notify("org.Chat", "1", "A", std::string("b"));
    notify("org.Mail", "2", "C", std::string("d"));
    open("org.Chat");
    rig.time.advance(0.5);
    sheet->hide();
    ui->select("org.Mail");
    sheet->show(); // appears again for another app: a reset
    EXPECT_FALSE(scroll.last);
    scroll.state.scroll(50); // at the top: all of it goes into the spring
    CurvedScroll expected = scroll.state;
    (void)expected.step(1.0 / 60);
    sheet->frame();
    EXPECT_EQ(scroll.state, expected);
    EXPECT_EQ(scroll.last, rig.time.mediaTime());
}

TEST_F(MessagesBubbleTest, ScrollStepsByMediaTimeWhateverTheWallClockDoes)
{
    notify("org.Chat", "1", "A", std::string("b"));
    open("org.Chat");
    sheet->frame();
    for (const double jump : {-3600.0, 86400.0}) {
        SCOPED_TRACE(jump);
        scroll.state.scroll(50);
        const double before = rig.time.media;
        rig.time.wall += jump; // the clock set by hand or by the network
        rig.time.media += 1.0 / 60;
        CurvedScroll expected = scroll.state;
        (void)expected.step(rig.time.media - before);
        sheet->frame();
        EXPECT_EQ(scroll.state, expected);
    }
}

TEST_F(MessagesBubbleTest, FadedRowTakesNoTapAndAVisibleOneOpensItsNote)
{
    for (int i = 0; i < 12; ++i)
        notify("org.Chat", "n" + std::to_string(i), "Note " + std::to_string(i), std::string("body"), 60 + i);
    open("org.Chat");
    rig.time.advance(1); // the opening spring settles
    ASSERT_LT(sheet->placedRows().size(), 12u);
    // Where the first unbuilt row below would stand.
    const std::size_t hidden = sheet->placedRows().back().index + 1;
    double centre = 30;
    for (std::size_t i = 0; i < hidden; ++i)
        centre += 38 + 6;
    const double dy = centre + 19 + 46 - 120;
    EXPECT_GT(dy, 118);
    EXPECT_FALSE(sheet->tap(rowCentre(std::min(dy, 119.0))));
    EXPECT_TRUE(ui->isOpen());

    const auto& visible = sheet->placedRows().front();
    EXPECT_TRUE(sheet->tap(rowCentre(visible.row.dy)));
    EXPECT_FALSE(ui->isOpen()) << "opening a note closes the sheet";
    EXPECT_EQ(rig.workspace.apps, std::vector<std::string>{"org.Chat"});
}

TEST_F(MessagesBubbleTest, TitleTapClosesOnlyAnOpenSheet)
{
    open("org.Mail");
    rig.time.advance(1);
    const QRectF title = sheet->titleRect().translated(48, 48);
    EXPECT_TRUE(sheet->tap(title.center()));
    EXPECT_FALSE(ui->isOpen());
    EXPECT_FALSE(ui->selectedApp());
    EXPECT_EQ(sheet->appID(), "org.Mail") << "a closing sheet keeps its app";
    sheet->frame();
    rig.time.advance(0.2);
    EXPECT_LT(sheet->openProgress(), 0.9);
    rig.time.advance(2);
    EXPECT_FALSE(sheet->tap(title.center())) << "closed: nothing to tap";
}

TEST_F(MessagesBubbleTest, SwitchingAppsResetsTheScroll)
{
    for (int i = 0; i < 10; ++i) {
        notify("org.Chat", "c" + std::to_string(i), "Chat " + std::to_string(i), std::string("x"));
        notify("org.Mail", "m" + std::to_string(i), "Mail " + std::to_string(i), std::string("y"));
    }
    open("org.Chat");
    scroll.state.scroll(-80);
    scroll.state.scroll(-1000); // past the end: the spring takes it
    rig.time.advance(0.02);
    EXPECT_GT(scroll.state.offset, 0);
    EXPECT_FALSE(scroll.state.elastic.isResting());

    ui->select("org.Mail");
    sheet->frame();
    EXPECT_EQ(scroll.state.offset, 0);
    EXPECT_TRUE(scroll.state.elastic.isResting());
    EXPECT_EQ(scroll.state.count, 10);

    // New notes of the same app keep the scroll.
    scroll.state.scroll(-40);
    rig.time.advance(0.1);
    const double offset = scroll.state.offset;
    notify("org.Mail", "m-new", "Mail new", std::string("z"));
    sheet->frame();
    EXPECT_EQ(scroll.state.count, 11);
    EXPECT_EQ(scroll.state.offset, offset);
}

TEST_F(MessagesBubbleTest, ReopeningTheSameAppKeepsTheScrollAnotherAppStartsAtTheTop)
{
    for (int i = 0; i < 10; ++i) {
        notify("org.Chat", "c" + std::to_string(i), "Chat " + std::to_string(i), std::string("x"));
        notify("org.Mail", "m" + std::to_string(i), "Mail " + std::to_string(i), std::string("y"));
    }
    const auto closeAndHide = [&] {
        ui->closeSheet();
        sheet->frame();
        rig.time.advance(1);
        sheet->hide();
    };
    open("org.Chat");
    scroll.state.scroll(-120);
    rig.time.advance(1);
    const double offset = scroll.state.offset;
    ASSERT_GT(offset, 0);

    closeAndHide();
    open("org.Chat");
    EXPECT_EQ(scroll.state.offset, offset);
    rig.time.advance(0.5);
    EXPECT_EQ(scroll.state.offset, offset);

    closeAndHide();
    open("org.Mail");
    EXPECT_EQ(scroll.state.offset, 0);
    EXPECT_EQ(scroll.state.count, 10);
}

TEST_F(MessagesBubbleTest, WheelDeltas)
{
    EXPECT_DOUBLE_EQ(MessagesBubble::wheelDelta(QPointF(0, 120), QPointF()), 8);
    EXPECT_DOUBLE_EQ(MessagesBubble::wheelDelta(QPointF(0, -240), QPointF()), -16);
    EXPECT_DOUBLE_EQ(MessagesBubble::wheelDelta(QPointF(0, 120), QPointF(0, 3)), 3);
}

TEST_F(MessagesBubbleTest, FrameClockRunsOnlyWhileShownAndSomethingMoves)
{
    EXPECT_FALSE(sheet->isFrameClockRunning());
    notify("org.Chat", "1", "Ada", std::string("Are we still on for lunch?"), 30);
    open("org.Chat");
    EXPECT_TRUE(sheet->isFrameClockRunning()) << "the opening spring moves";
    const auto settle = [&] {
        for (int i = 0; i < 180; ++i)
            rig.time.advance(1.0 / 60);
        QCoreApplication::processEvents();
    };
    settle();
    EXPECT_FALSE(sheet->isFrameClockRunning()) << "settled and idle";

    // Each of these changes what the sheet shows: frames follow it, then stop again.
    const std::vector<std::pair<const char*, std::function<void()>>> wakers{
        {"a wheel delta", [&] {
             QWheelEvent wheel(QPointF(168, 168), QPointF(168, 168), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(sheet.get(), &wheel);
         }},
        {"a new notification", [&] { notify("org.Chat", "2", "Grace", std::string("Slides are in"), 10); }},
        {"another app", [&] { ui->select("org.Mail"); }},
    };
    for (const auto& [name, wake] : wakers) {
        wake();
        EXPECT_TRUE(sheet->isFrameClockRunning()) << name;
        settle();
        EXPECT_FALSE(sheet->isFrameClockRunning()) << name;
    }

    // A row's age turning over wakes it by its timer, with no other frame in between.
    ui->select("org.Chat");
    settle();
    const int idle = sheet->paintCount();
    // The oldest row is 45 s old now.
    rig.time.advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->paintCount(), idle) << "no age changed yet";
    rig.time.advance(10);
    QCoreApplication::processEvents();
    EXPECT_GT(sheet->paintCount(), idle) << "\"now\" became \"1 min\"";

    sheet->hide();
    EXPECT_FALSE(sheet->isFrameClockRunning());
}

TEST_F(MessagesBubbleTest, AnIdleOpenSheetPaintsOnlyWhenItsPictureChanges)
{
    notify("org.Chat", "1", "Ada", std::string("Are we still on for lunch?"), 30);
    open("org.Chat");
    // Let the opening spring and the scroll settle.
    for (int i = 0; i < 180; ++i)
        rig.time.advance(1.0 / 60);
    QCoreApplication::processEvents();
    const int settled = sheet->paintCount();
    for (int i = 0; i < 20; ++i)
        rig.time.advance(1.0 / 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->paintCount(), settled) << "nothing moved, nothing changed";

    // A new row is a change: painted once more, then idle again.
    notify("org.Chat", "2", "Grace", std::string("Slides are in the folder"), 10);
    rig.time.advance(1.0 / 60);
    QCoreApplication::processEvents();
    EXPECT_GT(sheet->paintCount(), settled);
    for (int i = 0; i < 120; ++i)
        rig.time.advance(1.0 / 60);
    QCoreApplication::processEvents();
    const int after = sheet->paintCount();
    rig.time.advance(1.0 / 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->paintCount(), after);

    // A row's age turning over is a change too ("1m" to "2m", at most a minute on).
    rig.time.advance(61);
    QCoreApplication::processEvents();
    EXPECT_GT(sheet->paintCount(), after);

    // The window's banded path shows what one painter over the whole sheet draws.
    const QImage painted = sheet->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage direct(painted.size(), QImage::Format_ARGB32_Premultiplied);
    direct.setDevicePixelRatio(painted.devicePixelRatio());
    direct.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        sheet->render(painter);
    }
    EXPECT_LT(ImageDifference::mean(painted, direct), 1.0);
}

TEST_F(MessagesBubbleTest, TheAnchorMovesTheDiscOnlyWhileItGrowsOrShrinks)
{
    // The bar stores the anchor again at every refresh while the sheet is open, following
    // the selected icon's float: fully open, the disc does not depend on it.
    notify("org.Chat", "1", "Ada", std::string("Are we still on for lunch?"), 30);
    ui->setSheetAnchor({0.2, 0.5});
    open("org.Chat");
    const auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            rig.time.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
    };
    step(180);
    ASSERT_EQ(sheet->openProgress(), 1);
    const QImage open = grab(1);
    const int settled = sheet->paintCount();
    for (int i = 1; i <= 5; ++i) {
        ui->setSheetAnchor({0.2 + 0.01 * i, 0.5 - 0.01 * i});
        step(2);
    }
    EXPECT_EQ(sheet->paintCount(), settled);
    EXPECT_EQ(grab(1), open) << "the anchor moved a pixel of the open disc";

    // Closing, the disc shrinks toward the anchor: a move of it is a new picture.
    ui->closeSheet();
    step(3);
    ASSERT_GT(sheet->openProgress(), 0);
    ASSERT_LT(sheet->openProgress(), 1);
    const QImage before = grab(1);
    const int closing = sheet->paintCount();
    // A frame at the same moment: the spring stands where it stood, only the anchor moved.
    ui->setSheetAnchor({0.9, 0.9});
    sheet->frame();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->paintCount(), closing + 1);
    EXPECT_NE(grab(1), before);
}

// Without a compositor the window shows its pixels cut to its shape, their alpha ignored:
// each pixel kept must be opaque, or the glass shows darkened toward black. The sheet then
// draws its disc over the opaque backdrop and its shape follows the opening; with a
// compositor the glass stays translucent.
TEST_F(MessagesBubbleTest, WithoutACompositorEveryKeptPixelIsOpaque)
{
    notify("org.Chat", "1", "Ada", std::string("Are we still on for lunch?"), 30);
    struct Case {
        const char* name;
        int frames; // after the sheet opened
    };
    const Case kCases[] = {{"opening", 6}, {"open", 180}};
    const double kScales[] = {1, 1.5, 2};
    const CardsTest::NoCompositor none;
    open("org.Chat");
    int stepped = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (; stepped < c.frames; ++stepped)
            rig.time.advance(1.0 / 60);
        ASSERT_GT(sheet->openProgress(), 0);
        ASSERT_TRUE(sheet->fallbackMask());
        const QRegion kept = *sheet->fallbackMask();
        EXPECT_FALSE(kept.isEmpty());
        // The disc as drawn: the whole disc once open, a smaller one on the way.
        EXPECT_EQ(kept.contains(QPoint(50, 168)), c.frames == 180);
        EXPECT_FALSE(kept.contains(QPoint(45, 168)));
        for (const double scale : kScales) {
            SCOPED_TRACE(scale);
            const auto drawn = [&] {
                QImage image(static_cast<int>(std::ceil(336 * scale)), static_cast<int>(std::ceil(336 * scale)),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                sheet->render(painter);
                return image;
            };
            const QImage plain = drawn();
            CardsTest::save(plain, std::string("sheet-nocompositor-") + c.name + "-" + std::to_string(scale));
            EXPECT_EQ(CardsTest::translucentKept(plain, kept), 0);
            Compositor::setSeen(true);
            EXPECT_GT(CardsTest::translucentKept(drawn(), kept), 0);
            Compositor::setSeen(false);
        }
    }
}

TEST_F(MessagesBubbleTest, ThreeGroupedNotificationsAsAPersonSeesThem)
{
    notify("org.Chat", "1", "Ada", std::string("Are we still on for lunch?"), 120);
    notify("org.Chat", "2", "Build bot", std::string("Nightly build passed"), 3600);
    notify("org.Chat", "3", "Build bot", std::string("Nightly build passed"), 7200); // grouped with 2
    notify("org.Chat", "4", "Grace", std::string("I moved the review to Thursday afternoon, the room is booked "
                                                 "and the slides are in the shared folder"), 2 * kDay);
    ui->setSheetAnchor({0.2, 0.8});
    open("org.Chat");
    ASSERT_EQ(sheet->entries().size(), 3u);
    rig.time.advance(1.5);
    const QImage image = grab();
    CardsTest::save(image, "sheet-three-groups");

    // The title: dark text at the top centre, no red badge anywhere near it.
    int dark = 0;
    int red = 0;
    for (double y = 64; y < 90; y += 0.5)
        for (double x = 120; x < 216; x += 0.5) {
            const QColor c = CardsTest::at(image, x, y);
            dark += c.lightness() < 100;
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(red, 0);
    // Rows: the light capsule of the first row at the disc's centre line.
    const auto& first = sheet->placedRows().front();
    EXPECT_GT(CardsTest::at(image, 48 + 30, 48 + 120 + first.row.dy).lightness(), 200);
    // Outside the disc the backdrop shows (apart from the shadow below it).
    EXPECT_EQ(CardsTest::at(image, 10, 10), QColor(70, 90, 120));
}

TEST_F(MessagesBubbleTest, FiveHundredNotesOfOneAppStayScrollable)
{
    const std::string huge(100'000, 'w');
    for (int i = 0; i < 500; ++i)
        notify("org.Chat", "n" + std::to_string(i), i % 3 ? "Sender " + std::to_string(i) : std::string(),
               i % 5 ? std::string("line one\nline two \u05e9\u05dc\u05d5\u05dd \xF0\x9F\x98\x80") : huge, i);
    open("org.Chat");
    ASSERT_FALSE(sheet->entries().empty());
    for (int i = 0; i < 200; ++i) {
        scroll.state.scroll(-30);
        rig.time.advance(1.0 / 60);
    }
    EXPECT_GT(scroll.state.offset, 1000);
    EXPECT_FALSE(sheet->placedRows().empty());
    const QImage image = grab(1);
    CardsTest::save(image, "sheet-many");
    EXPECT_EQ(CardsTest::at(image, 10, 10), QColor(70, 90, 120));
}

} // namespace
