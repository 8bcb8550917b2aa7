#include "app/cards/BubbleCard.h"
#include "app/cards/BubbleWindows.h"
#include "app/cards/WaterCanvas.h"

#include "app/view/MenuText.h"
#include "core/widgets/WidgetStore.h"
#include "tests/app/cards/CardsTestSupport.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/ImageDifference.h"
#include "tests/testkit/ReplyText.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Mouse events sent straight to the card (QTest's own pointing device outlives the
// application at exit).
void mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
void click(QWidget& w, Qt::MouseButton button, QPoint at)
{
    mouse(w, QEvent::MouseButtonPress, button, at);
    mouse(w, QEvent::MouseButtonRelease, button, at);
}

// What a window was asked to paint.
class PaintedAreas final : public QObject {
public:
    QRegion areas;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

class BubbleCardTest : public testing::Test {
protected:
    BubbleCardTest() { CardsTest::app(); }

    HUDWidget post(HUDWidget widget)
    {
        EXPECT_EQ(replyText(store.apply(Command::post(widget), time.wallTime())), "ok");
        return *store.widget(widget.id);
    }

    bool has(const std::string& id) const { return store.widget(id) != nullptr; }

    // Shows the card and lets it settle with the pointer away (the offscreen platform
    // reports the pointer entering a window shown under it).
    void showAtRest(BubbleCard& card)
    {
        card.show();
        QCoreApplication::processEvents();
        card.setHovering(false);
        time.advance(2);
        QCoreApplication::processEvents();
    }

    FakeTimeSource time;
    WidgetStore store;
    FrameClock clock{time};
};

TEST_F(BubbleCardTest, HoverHoldsTheWidgetAndReleasesWithTwoSecondsMore)
{
    const HUDWidget w = post({.id = "a", .title = "Short", .ttl = 1});
    BubbleCard card(w, store, time, clock);
    card.setHovering(true);
    time.advance(5);
    store.prune(time.wallTime());
    EXPECT_TRUE(has("a")) << "held while the pointer rests on it";
    card.setHovering(false);
    time.advance(1.9);
    store.prune(time.wallTime());
    EXPECT_TRUE(has("a")) << "the 2 s linger";
    time.advance(0.2);
    store.prune(time.wallTime());
    EXPECT_FALSE(has("a"));
}

TEST_F(BubbleCardTest, MenuOffersCloseEverythingOnlyWithAnApp)
{
    const HUDWidget plain = post({.id = "plain"});
    const HUDWidget sys = post({.id = "disk-x", .app = "system"});
    (void)post({.id = "other", .app = "system"});
    (void)post({.id = "mine", .app = "mine"});

    BubbleCard withoutApp(plain, store, time, clock);
    std::vector<QString> titles;
    for (const auto& item : withoutApp.menuItems())
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Close", "", "Close all", "Quit Sorvane"}));

    bool quit = false;
    BubbleCard withApp(sys, store, time, clock, [&] { quit = true; });
    auto items = withApp.menuItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].title, "Close everything from system");
    items[1].run();
    EXPECT_FALSE(has("disk-x"));
    EXPECT_FALSE(has("other"));
    EXPECT_TRUE(has("mine"));
    EXPECT_TRUE(has("plain"));

    withApp.menuItems().back().run();
    EXPECT_TRUE(quit);

    withoutApp.menuItems()[0].run(); // Close
    EXPECT_FALSE(has("plain"));
    // A closed card refuses re-posts for a while.
    EXPECT_EQ(replyText(store.apply(Command::post({.id = "plain"}), time.wallTime())), "ok (closed by user)");

    items = withApp.menuItems();
    items[3].run(); // Close all
    EXPECT_TRUE(store.widgets().empty());
}

TEST_F(BubbleCardTest, PressesStartOnlyOnTheBubbleOutsideTheCloseButton)
{
    const HUDWidget w = post({.id = "a"});
    BubbleCard card(w, store, time, clock);
    std::vector<BubbleCard::Phase> phases;
    const Connection pressed = card.pressed.connect([&](BubbleCard::Phase p) { phases.push_back(p); });

    click(card, Qt::LeftButton, QPoint(2, 2));   // transparent corner
    click(card, Qt::LeftButton, QPoint(77, 10)); // the close button's place
    click(card, Qt::RightButton, QPoint(48, 39));
    EXPECT_TRUE(phases.empty());
    EXPECT_TRUE(has("a")) << "a hidden close button does nothing";

    mouse(card, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(48, 39));
    mouse(card, QEvent::MouseMove, Qt::NoButton, QPoint(50, 40));
    mouse(card, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(50, 40));
    EXPECT_EQ(phases, (std::vector<BubbleCard::Phase>{BubbleCard::Phase::down, BubbleCard::Phase::dragged,
                                                      BubbleCard::Phase::up}));

    // While hovered, the close button shows and closes the card.
    phases.clear();
    card.setHovering(true);
    click(card, Qt::LeftButton, QPoint(77, 10));
    EXPECT_TRUE(phases.empty());
    EXPECT_FALSE(has("a"));
}

TEST_F(BubbleCardTest, InputRegionIsTheBubbleAndTheShownCloseButton)
{
    const HUDWidget w = post({.id = "a"});
    BubbleCard card(w, store, time, clock);
    ASSERT_TRUE(card.inputRegion());
    EXPECT_TRUE(card.inputRegion()->contains(QPoint(48, 39)));
    EXPECT_TRUE(card.inputRegion()->contains(QPoint(48, 8)));
    EXPECT_FALSE(card.inputRegion()->contains(QPoint(2, 2)));
    EXPECT_FALSE(card.inputRegion()->contains(QPoint(86, 4)));
    card.setHovering(true);
    EXPECT_TRUE(card.inputRegion()->contains(QPoint(86, 4)));
    card.setHovering(false);
    EXPECT_FALSE(card.inputRegion()->contains(QPoint(86, 4)));
}

TEST_F(BubbleCardTest, FaceTicksEverySecond)
{
    HUDWidget timer{.id = "t", .kind = WidgetKind::timer, .duration = 120};
    BubbleCard card(post(timer), store, time, clock);
    EXPECT_EQ(card.spec().number, "02:00");
    time.advance(1);
    EXPECT_EQ(card.spec().number, "01:59");
    time.advance(60);
    EXPECT_EQ(card.spec().number, "00:59");
}

TEST_F(BubbleCardTest, AHoverLeftHalfWayUnwindsInTheTimeItTook)
{
    BubbleCard card(post({.id = "c", .app = "claude"}), store, time, clock);
    card.show();
    card.setHovering(true);
    time.advance(0.1); // over half of the close button's 0.18 s
    const double shown = card.closeProgress();
    EXPECT_GT(shown, 0.3);
    EXPECT_LT(shown, 1);
    EXPECT_GT(card.bubbleScale(), 1.0);

    card.setHovering(false);
    time.advance(0.05);
    EXPECT_GT(card.closeProgress(), 0) << "still on its way back";
    EXPECT_LT(card.closeProgress(), shown);
    time.advance(0.1);
    EXPECT_EQ(card.closeProgress(), 0) << "back in no more time than it came";
    EXPECT_EQ(card.labelProgress(), 0);
    time.advance(2);
    EXPECT_EQ(card.bubbleScale(), 1.0);
    EXPECT_FALSE(clock.isRunning());
}

TEST_F(BubbleCardTest, SharedClockRunsOnlyWhileSomethingMoves)
{
    const HUDWidget assistant = post({.id = "c", .app = "claude"}); // no water
    BubbleCard still(assistant, store, time, clock);
    still.show();
    EXPECT_FALSE(clock.isRunning());

    still.setHovering(true);
    EXPECT_TRUE(clock.isRunning());
    time.advance(0.05);
    EXPECT_GT(still.bubbleScale(), 1.0);
    time.advance(2);
    EXPECT_DOUBLE_EQ(still.bubbleScale(), BubbleCard::kHoverScale);
    EXPECT_DOUBLE_EQ(still.closeProgress(), 1);
    EXPECT_DOUBLE_EQ(still.labelProgress(), 1);
    EXPECT_FALSE(clock.isRunning()) << "settled: nothing moves";

    const HUDWidget water = post({.id = "w", .value = 0.4});
    {
        BubbleCard wet(water, store, time, clock);
        EXPECT_FALSE(clock.isRunning()) << "not shown yet";
        wet.show();
        EXPECT_TRUE(clock.isRunning());
        EXPECT_EQ(clock.subscriberCount(), 1u);
        wet.hide();
        EXPECT_FALSE(clock.isRunning());
        wet.show();
    }
    EXPECT_FALSE(clock.isRunning()) << "a card going away leaves the clock";
}

TEST_F(BubbleCardTest, UpdatesPaintOnTheNextFrameOnceHoweverManyCome)
{
    // No water, so only the updates ask for frames.
    HUDWidget w{.id = "c", .app = "claude", .title = "Thinking"};
    BubbleCard card(post(w), store, time, clock);
    showAtRest(card);
    const int shown = card.paintCount();
    ASSERT_GE(shown, 1) << "the offscreen window paints when shown";
    EXPECT_FALSE(clock.isRunning());

    // Posts arriving between two frames, each in its own turn of the event loop; the last
    // one leaves the face showing "Done" where it showed no number.
    for (int n = 0; n < 20; ++n) {
        w.title = "Step " + std::to_string(n);
        w.tone = n % 2 == 1 ? Tone::success : Tone::warning;
        card.setWidget(post(w));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(card.paintCount(), shown) << "updates never paint by themselves";
    EXPECT_EQ(card.spec().line1, "Step 19") << "the face follows at once";
    EXPECT_TRUE(clock.isRunning());

    time.advance(BubbleCard::kAnimationInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.paintCount(), shown + 1);

    // Nothing changed since: no more frames, no more paints, and an equal widget marks nothing.
    card.setWidget(*store.widget("c"));
    time.advance(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.paintCount(), shown + 1);
    EXPECT_FALSE(clock.isRunning());

    // A change the face does not show (the label's words while it is hidden) paints nothing.
    w.title = "Unseen";
    card.setWidget(post(w));
    time.advance(BubbleCard::kAnimationInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.spec().line1, "Unseen");
    EXPECT_EQ(card.paintCount(), shown + 1);
}

TEST_F(BubbleCardTest, ATickingNumberRedrawsTheFaceAlone)
{
    HUDWidget timer{.id = "t", .kind = WidgetKind::timer, .duration = 120};
    BubbleCard card(post(timer), store, time, clock);
    showAtRest(card);
    const int layers = card.bubble().layerBuilds();
    const int faces = card.bubble().faceBuilds();
    ASSERT_GE(layers, 1);
    PaintedAreas painted;
    card.installEventFilter(&painted);
    for (int second = 0; second < 3; ++second) {
        time.advance(1);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(card.bubble().layerBuilds(), layers) << "the glass, shadow and mask stay";
    EXPECT_EQ(card.bubble().faceBuilds(), faces + 3) << "one face a second";
    // The compositor takes up only the bubble's square, not the whole window.
    const QRect disc(23, 14, 50, 50);
    ASSERT_FALSE(painted.areas.isEmpty());
    EXPECT_TRUE(disc.adjusted(-1, -1, 1, 1).contains(painted.areas.boundingRect())) << painted.areas.boundingRect().x()
        << "," << painted.areas.boundingRect().y() << " " << painted.areas.boundingRect().width() << "x"
        << painted.areas.boundingRect().height();
}

TEST_F(BubbleCardTest, AFrameRepaintsOnlyTheRowsItsBubbleChanged)
{
    // An hour's timer: in these seconds its surface creeps up far less than a pixel, so only
    // the swell of the waves and the number change, each in rows of its own.
    HUDWidget timer{.id = "t", .kind = WidgetKind::timer, .duration = 3600};
    BubbleCard card(post(timer), store, time, clock);
    showAtRest(card);
    const std::string number = card.spec().number;
    PaintedAreas painted;
    card.installEventFilter(&painted);
    const QRect disc(23, 14, 50, 50);
    int frames = 0;
    int paintedFrames = 0;
    for (; frames < 3 * 30; ++frames) {
        painted.areas = QRegion();
        time.advance(BubbleCard::kAnimationInterval);
        QCoreApplication::processEvents();
        if (painted.areas.isEmpty())
            continue;
        ++paintedFrames;
        const QRect area = painted.areas.boundingRect();
        EXPECT_TRUE(disc.adjusted(-1, -1, 1, 1).contains(area)) << "frame " << frames;
        EXPECT_LT(area.height(), disc.height()) << "frame " << frames << ": never the whole bubble";
    }
    EXPECT_NE(card.spec().number, number) << "the number ticked";
    EXPECT_GE(paintedFrames, 3);
    EXPECT_LT(paintedFrames, frames) << "the water shows a move once it is a visible step";

    // Drawn a few rows at a time, the card is still the card drawn whole at this moment.
    const QImage shown = card.picture().copy();
    QImage whole(shown.size(), QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(shown.devicePixelRatio());
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        card.render(painter, time.wallTime2001());
    }
    CardsTest::save(shown, "card-rows");
    CardsTest::save(whole, "card-whole");
    EXPECT_LT(ImageDifference::mean(shown, whole), 1.0);
}

TEST_F(BubbleCardTest, WaterStepsLandOnTheTicksTheyHadWithoutSkipping)
{
    // A card whose level stands still shows a step of its water on each of its 30 Hz ticks on
    // which the water's motion key (what it draws to the eye) differs from the tick before,
    // and on no other; it skips the ticks between, so the clock mostly sleeps through them.
    BubbleCard card(post({.id = "w", .value = 0.4}), store, time, clock);
    // Shown at media time 1000: the clock ticks every 1/60 s from there, the card on every
    // other tick from the first.
    ASSERT_EQ(time.mediaTime(), 1000);
    showAtRest(card);
    PaintedAreas painted;
    card.installEventFilter(&painted);
    const double ratio = card.picture().devicePixelRatio();
    const double pointsPerUnit = std::ceil(BubbleCard::kDiameter * ratio) / ratio / 100;
    const double toPhase = time.wallTime2001() - time.mediaTime();
    const auto key = [&](double tick) {
        return WaterCanvas::motionKey(card.spec(), tick + toPhase, pointsPerUnit, WaterBubble::kWaterStep);
    };
    // Steps end 4 ms past a tick, so each takes exactly one.
    time.advance(0.004);
    int asleep = 0;
    std::vector<int> shown, expected;
    for (int step = 1; step <= 4 * 62; ++step) {
        painted.areas = QRegion();
        time.advance(FrameClock::kInterval);
        QCoreApplication::processEvents();
        const double tick = time.mediaTime() - 0.004;
        const long ofCard = std::lround((tick - 1000) / FrameClock::kInterval) - 1;
        if (ofCard % 2 == 0 && key(tick) != key(tick - 2 * FrameClock::kInterval))
            expected.push_back(step);
        if (!painted.areas.isEmpty()) {
            shown.push_back(step);
            QImage whole(card.picture().size(), QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(ratio);
            whole.fill(Qt::transparent);
            {
                // A card that never drew before draws its water whole at this moment.
                BubbleCard fresh(card.widget(), store, time, clock);
                QPainter painter(&whole);
                fresh.render(painter, tick + toPhase);
            }
            EXPECT_LT(ImageDifference::mean(card.picture(), whole), 1.0) << "step " << step;
        }
        for (const Timer* timer : time.activeTimers())
            asleep += timer->interval() != 1.0 && timer->interval() > 0.04 ? 1 : 0;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_GE(expected.size(), 10u) << "the water moved";
    EXPECT_GT(asleep, 4 * 62 / 2) << "the clock slept through most ticks";
}

TEST_F(BubbleCardTest, PaintedWindowMatchesTheCardDrawnAtOnce)
{
    // The window's banded, cached path against one painter over the whole card.
    const HUDWidget w = post({.id = "disk-home", .title = "Home is 63% full", .detail = "12 GB free"});
    BubbleCard card(w, store, time, clock);
    showAtRest(card);
    card.setHovering(true);
    time.advance(1);
    const QImage painted = card.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage direct(painted.size(), QImage::Format_ARGB32_Premultiplied);
    direct.setDevicePixelRatio(painted.devicePixelRatio());
    direct.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        card.render(painter, time.wallTime2001());
    }
    CardsTest::save(painted, "card-painted");
    CardsTest::save(direct, "card-direct");
    EXPECT_LT(ImageDifference::mean(painted, direct), 1.0);
}

TEST_F(BubbleCardTest, ACoveredCardDrawsNothingUntilUncovered)
{
    // A timer: water moves and the number ticks every second.
    BubbleCard card(post({.id = "t", .kind = WidgetKind::timer, .duration = 120}), store, time, clock);
    showAtRest(card);
    ASSERT_TRUE(clock.isRunning());
    card.setCovered(true);
    EXPECT_FALSE(clock.isRunning());
    const int paints = card.paintCount();
    for (int second = 0; second < 3; ++second) {
        time.advance(1);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(card.paintCount(), paints);

    // Hovered, it grows past what covers it and moves again.
    card.setHovering(true);
    EXPECT_TRUE(clock.isRunning());
    card.setHovering(false);
    time.advance(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(clock.isRunning());

    // Uncovered, it shows the face it missed on the next frame.
    card.setCovered(false);
    EXPECT_TRUE(clock.isRunning());
    time.advance(BubbleCard::kAnimationInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.paintCount(), paints + 1);
}

namespace {

// Cards drawn one over the other at one place, over an opaque background, as a compositor
// would show windows stacked there.
QImage stacked(const std::vector<BubbleCard*>& bottomToTop, const std::vector<double>& phases, double ratio,
               const QColor& background)
{
    QImage out(static_cast<int>(BubbleCard::kWidth * ratio), static_cast<int>(BubbleCard::kHeight * ratio),
               QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(background);
    QPainter painter(&out);
    for (std::size_t i = 0; i < bottomToTop.size(); ++i) {
        QImage layer(out.size(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            bottomToTop[i]->render(p, phases[i]);
        }
        painter.drawImage(QPointF(0, 0), layer);
    }
    return out;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

TEST_F(BubbleCardTest, UnderTheCoverDepthNothingACardDrawsShows)
{
    // The bottom card changes as much as a card can (full water against none, the water moved,
    // another face) under cards that cover least: no water (the assistant's) and the lowest water.
    const HUDWidget full = post({.id = "full", .title = "Full", .value = 1});
    const HUDWidget none = post({.id = "none", .app = "claude", .title = "Waiting"});
    const HUDWidget half = post({.id = "half", .value = 0.5});
    const HUDWidget timer = post({.id = "timer", .kind = WidgetKind::timer, .duration = 120});
    const HUDWidget low = post({.id = "low", .value = 0});
    BubbleCard fullCard(full, store, time, clock), noneCard(none, store, time, clock), halfCard(half, store, time, clock);
    BubbleCard lowCard(low, store, time, clock), otherNone(none, store, time, clock), timerCard(timer, store, time, clock);
    struct Change {
        BubbleCard* before;
        double beforePhase;
        BubbleCard* after;
        double afterPhase;
    };
    const Change changes[] = {{&fullCard, 0, &noneCard, 0}, {&halfCard, 0, &halfCard, 1.9}, {&halfCard, 3, &timerCard, 7}};
    BubbleCard* const covers[] = {&otherNone, &lowCard};
    for (const double ratio : {1.0, 2.0})
        for (const QColor background : {QColor(Qt::black), QColor(Qt::white), QColor(40, 120, 220)})
            for (BubbleCard* cover : covers)
                for (const Change& change : changes) {
                    SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", background " << background.name().toStdString());
                    for (const int depth : {0, BubbleCard::kCoverDepth}) {
                        std::vector<BubbleCard*> before{change.before}, after{change.after};
                        std::vector<double> beforePhases{change.beforePhase}, afterPhases{change.afterPhase};
                        for (int i = 0; i < depth; ++i) {
                            before.push_back(cover);
                            after.push_back(cover);
                            beforePhases.push_back(5);
                            afterPhases.push_back(5);
                        }
                        const int shows = largestDifference(stacked(before, beforePhases, ratio, background),
                                                            stacked(after, afterPhases, ratio, background));
                        if (depth == 0)
                            EXPECT_GT(shows, 8) << "uncovered, the change shows";
                        else
                            EXPECT_LE(shows, 1) << "under " << depth << " bubbles";
                    }
                }
}

TEST_F(BubbleCardTest, HoveredCardShowsLabelAndCloseButton)
{
    const HUDWidget w = post({.id = "disk-home", .title = "Home is 93% full", .detail = "12 GB free"});
    BubbleCard card(w, store, time, clock);
    card.show();
    card.setHovering(true);
    time.advance(1);
    QImage image(BubbleCard::kWidth * 4, BubbleCard::kHeight * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(QColor(200, 200, 200));
    {
        QPainter painter(&image);
        card.render(painter, 0);
    }
    CardsTest::save(image, "card-hovered");
    // The label's dark text below the grown bubble, and the close button's light disc.
    int dark = 0;
    for (double y = 80; y < 108; y += 0.5)
        for (double x = 4; x < 92; x += 0.5)
            if (CardsTest::at(image, x, y).lightness() < 140)
                ++dark;
    EXPECT_GT(dark, 40);
    EXPECT_GT(CardsTest::at(image, 71.5, 11).lightness(), 210);
}

TEST_F(BubbleCardTest, WithoutACompositorTheWindowsShapeFollowsTheHover)
{
    const HUDWidget w = post({.id = "disk-home", .title = "Home is 93% full", .detail = "12 GB free"});
    BubbleCard card(w, store, time, clock);
    card.show();
    const QPoint closeCentre(76, 11);
    const QRect label(2, 78, 92, 30);
    const auto labelPixels = [&] {
        int n = 0;
        for (const QRect& r : *card.fallbackMask() & QRegion(label))
            n += r.width() * r.height();
        return n;
    };
    ASSERT_TRUE(card.fallbackMask());
    // At rest: the bubble as drawn, nothing around it that would show black.
    EXPECT_TRUE(card.fallbackMask()->contains(QPoint(48, 39)));
    EXPECT_TRUE(card.fallbackMask()->contains(QPoint(48, 15)));
    EXPECT_FALSE(card.fallbackMask()->contains(QPoint(48, 10)));
    EXPECT_FALSE(card.fallbackMask()->contains(closeCentre));
    EXPECT_EQ(labelPixels(), 0);

    card.setHovering(true);
    time.advance(1);
    EXPECT_EQ(*card.fallbackMask(), card.shapeRegion());
    EXPECT_TRUE(card.fallbackMask()->contains(closeCentre));
    EXPECT_TRUE(card.fallbackMask()->contains(QPoint(48, 8))) << "the grown bubble";
    // The label's letters, not a box around them.
    EXPECT_GT(labelPixels(), 150);
    EXPECT_LT(labelPixels(), label.width() * label.height() / 2);

    card.setHovering(false);
    time.advance(1);
    EXPECT_FALSE(card.fallbackMask()->contains(closeCentre));
    EXPECT_EQ(labelPixels(), 0);
}

// Without a compositor the window shows its pixels cut to its shape, their alpha ignored:
// each pixel kept must be opaque, or it shows darkened toward black (a dark, jagged ring).
// The card then draws over the opaque backdrop, at rest, hovered with its close button and
// label, and on the way; with a compositor it draws as ever, its soft edges translucent.
TEST_F(BubbleCardTest, WithoutACompositorEveryKeptPixelIsOpaque)
{
    struct Case {
        const char* name;
        bool hovering;
        double seconds; // after the pointer came or went
    };
    const Case kCases[] = {{"at rest", false, 2}, {"hovered", true, 2}, {"growing", true, 0.1}};
    const double kScales[] = {1, 1.5, 2};
    const HUDWidget w = post({.id = "disk-home", .title = "Home is 93% full", .detail = "12 GB free", .value = 0.6});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BubbleCard card(w, store, time, clock);
        showAtRest(card);
        card.setHovering(c.hovering);
        time.advance(c.seconds);
        ASSERT_EQ(card.isHovering(), c.hovering);
        ASSERT_EQ(card.closeProgress() > 0, c.hovering);
        const auto drawn = [&](double scale) {
            QImage image(static_cast<int>(std::ceil(BubbleCard::kWidth * scale)),
                         static_cast<int>(std::ceil(BubbleCard::kHeight * scale)), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            card.render(painter, time.wallTime2001());
            return image;
        };
        for (const double scale : kScales) {
            SCOPED_TRACE(scale);
            const QImage composited = drawn(scale);
            EXPECT_GT(CardsTest::translucentKept(composited, card.shapeRegion()), 0);
            const CardsTest::NoCompositor none;
            const QImage plain = drawn(scale);
            CardsTest::save(plain, std::string("card-nocompositor-") + c.name + "-" + std::to_string(scale));
            EXPECT_EQ(CardsTest::translucentKept(plain, card.shapeRegion()), 0);
            // Outside the backdrop the card draws as it does with a compositor.
            EXPECT_EQ(plain.pixel(0, plain.height() - 1), composited.pixel(0, plain.height() - 1));
        }
        // The window's own picture follows the compositor going, as its watcher tells.
        const CardsTest::NoCompositor none;
        HudWindow::reapplyAllShapes();
        QCoreApplication::processEvents();
        ASSERT_FALSE(card.picture().isNull());
        EXPECT_EQ(CardsTest::translucentKept(card.picture(), card.shapeRegion()), 0);
        ASSERT_TRUE(card.fallbackMask());
        EXPECT_EQ(*card.fallbackMask(), card.shapeRegion());
    }
}

TEST_F(BubbleCardTest, MenuTitlesShowAnAmpersandAsWritten)
{
    const HUDWidget w = post({.id = "a", .app = "AT&T"});
    BubbleCard card(w, store, time, clock);
    EXPECT_EQ(card.menuItems()[1].title, QStringLiteral("Close everything from AT&T"));
    EXPECT_EQ(MenuText::escaped(card.menuItems()[1].title), QStringLiteral("Close everything from AT&&T"));
    EXPECT_EQ(MenuText::escaped(QStringLiteral("&&&")), QStringLiteral("&&&&&&"));
}

} // namespace
