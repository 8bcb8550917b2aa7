#include "app/cards/BubbleWindows.h"
#include "app/layers/FrameClock.h"

#include "core/widgets/WidgetStore.h"
#include "tests/app/cards/CardsTestSupport.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/ReplyText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using CardLayout::Point;

class BubbleWindowsTest : public testing::Test {
protected:
    BubbleWindowsTest()
    {
        CardsTest::app();
        BubbleWindows::Platform platform;
        platform.screen = [this]() -> std::optional<CardLayout::Rect> { return screen; };
        platform.pointer = [this] { return pointer; };
        platform.perform = [this](BubbleAction a) { actions.push_back(a); };
        platform.orbFrame = [this] { return orb; };
        platform.displayAnswers = [this] {
            ++displayQuestions;
            return displayAnswers;
        };
        windows = std::make_unique<BubbleWindows>(store, time, frames, platform);
    }

    ~BubbleWindowsTest() override
    {
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void post(HUDWidget w) { ASSERT_EQ(replyText(store.apply(Command::post(std::move(w)), time.wallTime())), "ok"); }

    // Where every card of the store belongs with all of them laid out at once.
    [[nodiscard]] std::map<std::string, Point> placesAllAtOnce() const
    {
        std::vector<CardLayout::Card> all;
        for (const HUDWidget& w : store.widgets())
            all.push_back({w.id, std::nullopt, false});
        std::map<std::string, Point> places;
        for (const CardLayout::Placement& p : CardLayout::layout(*screen, orb, all))
            places[p.id] = *p.origin;
        return places;
    }

    void postMany(int n)
    {
        for (int i = 0; i < n; ++i)
            post({.id = "c" + std::to_string(i), .value = 0.5});
    }
    double x(const std::string& id) const { return windows->origin(id)->x; }
    void nextFrame()
    {
        time.advance(FrameClock::kInterval);
        QCoreApplication::processEvents();
    }
    // Refreshes and lets the frames pass until every widget has its window, and one more
    // with nothing left to make.
    void refreshAll()
    {
        windows->refresh();
        for (int step = 0; step < 200 && windows->isMakingCards(); ++step)
            nextFrame();
        nextFrame();
    }

    // A press on the card's bubble from `from` to `to` (global points).
    void press(const std::string& id, Point from, Point to)
    {
        pointer = from;
        windows->pressChanged(id);
        pointer = to;
        windows->pressChanged(id);
        windows->pressEnded(id);
    }

    FakeTimeSource time;
    FrameClock frames{time};
    WidgetStore store;
    std::optional<CardLayout::Rect> screen = CardLayout::Rect{0, 0, 1440, 900};
    CardLayout::Rect orb{887.8, 40, 112.2, 112.2}; // right edge at x = 1000
    Point pointer;
    std::vector<BubbleAction> actions;
    bool displayAnswers = true;
    int displayQuestions = 0;
    std::unique_ptr<BubbleWindows> windows;
};

TEST_F(BubbleWindowsTest, NewCardsWaitForADisplayThatDoesNotAnswerAndTheOthersGoOn)
{
    post({.id = "shown", .value = 0.2});
    refreshAll();
    ASSERT_TRUE(windows->card("shown"));

    displayAnswers = false;
    displayQuestions = 0;
    post({.id = "new", .value = 0.5});
    post({.id = "shown", .value = 0.9});
    windows->refresh();
    // Asked once for the refresh, not once for each card to be made.
    EXPECT_EQ(displayQuestions, 1);
    EXPECT_FALSE(windows->card("new"));
    EXPECT_TRUE(windows->isMakingCards());
    // A card that has its window follows its widget all the same.
    EXPECT_EQ(windows->card("shown")->widget().value, 0.9);
    nextFrame();
    EXPECT_FALSE(windows->card("new"));

    // Refreshes with nothing to make ask nothing.
    ASSERT_EQ(replyText(store.apply(Command::remove("new"), time.wallTime())), "ok");
    nextFrame();
    displayQuestions = 0;
    windows->refresh();
    EXPECT_EQ(displayQuestions, 0);
    EXPECT_FALSE(windows->isMakingCards());

    post({.id = "later", .value = 0.5});
    windows->refresh();
    EXPECT_FALSE(windows->card("later"));
    displayAnswers = true;
    nextFrame();
    ASSERT_TRUE(windows->card("later"));
    EXPECT_TRUE(windows->card("later")->isVisible());
}

TEST_F(BubbleWindowsTest, TheStoresAnnouncementsBringOneRefreshOnTheNextTurn)
{
    postMany(3);
    EXPECT_EQ(windows->count(), 0u) << "never inside the store's announcement";
    EXPECT_TRUE(windows->isRefreshScheduled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(windows->isRefreshScheduled());
    ASSERT_EQ(windows->count(), 3u);
    EXPECT_TRUE(windows->card("c2")->isVisible());

    ASSERT_EQ(replyText(store.apply(Command::remove("c1"), time.wallTime())), "ok");
    QCoreApplication::processEvents();
    EXPECT_EQ(windows->count(), 2u);
    EXPECT_FALSE(windows->card("c1"));

    // A refresh still waiting when the windows go is dropped with them.
    post({.id = "late"});
    windows.reset();
    QCoreApplication::processEvents();
}

TEST_F(BubbleWindowsTest, FiveCardsRightOfTheOrbSixToItsLeft)
{
    postMany(5);
    refreshAll();
    ASSERT_EQ(windows->count(), 5u);
    for (int d = 0; d < 5; ++d)
        EXPECT_DOUBLE_EQ(x("c" + std::to_string(d)), 1000 + 14 + 82 * d - 23);
    EXPECT_TRUE(windows->card("c0")->isVisible());
    // The bubble's centre level with the orb's: the window's top is 39 above it.
    EXPECT_DOUBLE_EQ(windows->origin("c0")->y + 112 - 39, orb.midY());

    post({.id = "c5"});
    windows->refresh();
    for (int d = 0; d < 6; ++d)
        EXPECT_DOUBLE_EQ(x("c" + std::to_string(d)), 887.8 - 14 - 50 - 82 * d - 23);

    const QRectF frame = windows->frame();
    EXPECT_DOUBLE_EQ(frame.left(), 887.8 - 14 - 50 - 82 * 5 - 23);
    EXPECT_DOUBLE_EQ(frame.width(), 82 * 5 + 96);
}

namespace {

// Paints and moves a card window goes through.
class WindowEvents final : public QObject {
public:
    int paints = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            ++moves;
        return false;
    }
};

} // namespace

TEST_F(BubbleWindowsTest, ARefreshWithNothingChangedRepaintsAndMovesNoCard)
{
    // The bar refreshes every second; with many cards, a repaint or move of each one
    // each time is most of what the app and the X server do at rest.
    // Status cards without water, so no frame repaints them but a change of their own.
    for (int i = 0; i < 3; ++i)
        post({.id = "c" + std::to_string(i), .kind = WidgetKind::status, .title = "Ready"});
    windows->refresh();
    // Let the cards finish appearing, so later frames have nothing of their own to show.
    for (int step = 0; step < 120; ++step) {
        time.advance(FrameClock::kInterval);
        QCoreApplication::processEvents();
    }
    WindowEvents seen[3];
    for (int i = 0; i < 3; ++i)
        windows->card("c" + std::to_string(i))->installEventFilter(&seen[i]);

    windows->refresh();
    windows->refresh();
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].paints, 0);
        EXPECT_EQ(seen[i].moves, 0);
    }

    // One widget changes what its card shows: only that card is drawn again, and none moves.
    post({.id = "c1", .kind = WidgetKind::status, .title = "Copying", .value = 0.4});
    windows->refresh();
    QCoreApplication::processEvents();
    // Cards paint on the next frame, not when their widget changes.
    time.advance(BubbleCard::kAnimationInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen[0].paints, 0);
    EXPECT_GE(seen[1].paints, 1);
    EXPECT_EQ(seen[2].paints, 0);
    EXPECT_EQ(windows->card("c1")->widget().title, "Copying");
    for (const WindowEvents& s : seen)
        EXPECT_EQ(s.moves, 0);
}

TEST_F(BubbleWindowsTest, ABurstOfCardsGetsItsWindowsAFewPerFrameInTheirFinalPlaces)
{
    // Making a window is the slow part of a card: a burst of the most cards the store takes
    // must leave the event loop free between frames.
    postMany(static_cast<int>(WidgetStore::kMaxCards));
    windows->refresh();
    windows->refresh(); // another pass before the next frame makes no more
    EXPECT_EQ(windows->count(), std::size_t{BubbleWindows::kNewCardsPerFrame});
    EXPECT_TRUE(windows->isMakingCards());
    // Widgets that go while they wait never get a window.
    ASSERT_EQ(replyText(store.apply(Command::remove("c1"), time.wallTime())), "ok");
    ASSERT_EQ(replyText(store.apply(Command::remove("c100"), time.wallTime())), "ok");
    QCoreApplication::processEvents();

    std::map<std::string, Point> expected = placesAllAtOnce();

    // Each window is made in the store's order and shows at once where it will stay.
    std::size_t made = windows->count();
    int frameCount = 0;
    while (windows->isMakingCards() && frameCount < 200) {
        nextFrame();
        ++frameCount;
        ASSERT_LE(windows->count(), made + BubbleWindows::kNewCardsPerFrame) << "frame " << frameCount;
        made = windows->count();
        for (std::size_t i = 0; i < store.widgets().size(); ++i) {
            const std::string& id = store.widgets()[i].id;
            BubbleCard* card = windows->card(id);
            ASSERT_EQ(card != nullptr, i < made) << id << " after frame " << frameCount;
            if (!card)
                continue;
            EXPECT_TRUE(card->isVisible()) << id;
            EXPECT_EQ(*windows->origin(id), expected[id]) << id;
        }
    }
    EXPECT_GT(frameCount, 20);
    ASSERT_EQ(windows->count(), WidgetStore::kMaxCards - 2);
    EXPECT_FALSE(windows->card("c100"));
    nextFrame();
    EXPECT_EQ(windows->count(), WidgetStore::kMaxCards - 2);

    // A new card after the burst shows at once again.
    post({.id = "late"});
    windows->refresh();
    ASSERT_TRUE(windows->card("late"));
    EXPECT_TRUE(windows->card("late")->isVisible());
}

namespace {

// Stands in for a busy X server: every native card window made and every first show of
// one takes `cost` seconds of the fake clock, and is counted as one step.
class SlowWindows final : public QObject {
public:
    SlowWindows(FakeTimeSource& time, double cost)
        : m_time(time)
        , m_cost(cost)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SlowWindows() override { QCoreApplication::instance()->removeEventFilter(this); }

    int steps = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The native window's own event; its widget gets a copy.
        const bool made = event->type() == QEvent::PlatformSurface && object->isWindowType()
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceCreated;
        const bool shown = event->type() == QEvent::Show && dynamic_cast<BubbleCard*>(object);
        if (made || shown) {
            ++steps;
            m_time.media += m_cost;
            m_time.wall += m_cost;
        }
        return false;
    }

private:
    FakeTimeSource& m_time;
    double m_cost;
};

} // namespace

TEST_F(BubbleWindowsTest, ABurstOfCardsTakesOnlyWhatAFramesTimeAllowsWhenWindowsAreSlow)
{
    // A ping waits for the turn of the event loop that is making windows: on a busy X
    // server four windows a frame held it for well over 50 ms. Each frame now takes steps
    // (make a window hidden in its place, show a made one) only while they stay within
    // its time, and at least one.
    struct Case {
        const char* desktop;
        double cost;         // seconds per step
        int stepsPerFrame;   // in every frame but the last
    };
    const Case kCases[] = {
        {"idle: four cards made and shown a frame", 0.0, 2 * BubbleWindows::kNewCardsPerFrame},
        {"a little busy: steps until the frame's time is spent", BubbleWindows::kFrameBudget * 0.4, 3},
        {"busy: one step a frame", BubbleWindows::kFrameBudget * 6, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.desktop);
        ASSERT_EQ(replyText(store.apply(Command::clear(), time.wallTime())), "ok");
        refreshAll();
        postMany(40);
        SlowWindows slow(time, c.cost);
        windows->refresh();
        // A refresh before the next frame (the store or the orb announcing) takes no more.
        windows->refresh();
        ASSERT_EQ(slow.steps, c.stepsPerFrame);

        std::map<std::string, Point> expected = placesAllAtOnce();

        int frameCount = 0;
        for (;;) {
            // Windows are made and shown in the store's order, each in its final place.
            bool made = true;
            bool shown = true;
            for (const HUDWidget& w : store.widgets()) {
                BubbleCard* card = windows->card(w.id);
                ASSERT_TRUE(made || !card) << w.id << " made before the cards ahead of it";
                made = card != nullptr;
                const bool visible = card && card->isVisible();
                ASSERT_TRUE(shown || !visible) << w.id << " shown before the cards ahead of it";
                shown = visible;
                if (card) {
                    EXPECT_EQ(*windows->origin(w.id), expected[w.id]) << w.id;
                }
            }
            if (!windows->isMakingCards())
                break;
            const int before = slow.steps;
            nextFrame();
            ++frameCount;
            ASSERT_LT(frameCount, 500);
            if (windows->isMakingCards()) {
                ASSERT_EQ(slow.steps - before, c.stepsPerFrame) << "frame " << frameCount;
            }
        }
        EXPECT_EQ(slow.steps, 40 * 2);
        EXPECT_EQ(windows->count(), 40u);
    }
}

TEST_F(BubbleWindowsTest, ACardMadeButNotYetShownGoesWithItsWidget)
{
    postMany(2);
    SlowWindows slow(time, BubbleWindows::kFrameBudget * 6);
    windows->refresh();
    ASSERT_TRUE(windows->card("c0"));
    EXPECT_FALSE(windows->card("c0")->isVisible());
    EXPECT_TRUE(windows->frame().isNull()) << "a hidden card covers nothing";

    ASSERT_EQ(replyText(store.apply(Command::remove("c0"), time.wallTime())), "ok");
    QCoreApplication::processEvents();
    EXPECT_FALSE(windows->card("c0"));
    for (int frame = 0; frame < 10 && windows->isMakingCards(); ++frame)
        nextFrame();
    EXPECT_FALSE(windows->isMakingCards());
    ASSERT_TRUE(windows->card("c1"));
    EXPECT_TRUE(windows->card("c1")->isVisible());
    EXPECT_EQ(slow.steps, 3) << "c0 made, c1 made and shown";
}

TEST_F(BubbleWindowsTest, ZeroOrbFrameMakesNoWindowsButRemovalsHappen)
{
    const CardLayout::Rect saved = orb;
    orb = {};
    postMany(2);
    windows->refresh();
    EXPECT_EQ(windows->count(), 0u);
    EXPECT_TRUE(windows->frame().isNull());

    orb = saved;
    windows->refresh();
    ASSERT_EQ(windows->count(), 2u);
    orb = {};
    (void)store.apply(Command::remove("c0"), time.wallTime());
    windows->refresh();
    EXPECT_EQ(windows->count(), 1u);
    EXPECT_FALSE(windows->card("c0"));

    screen.reset(); // no screen at all: nothing changes
    (void)store.apply(Command::clear(), time.wallTime());
    windows->refresh();
    EXPECT_EQ(windows->count(), 1u);
}

TEST_F(BubbleWindowsTest, ShortPressIsAClickAndLongerOneMovesTheCard)
{
    post({.id = "tea", .kind = WidgetKind::timer, .duration = 300});
    post({.id = "plain", .title = "No action"});
    post({.id = "third"});
    windows->refresh();
    const Point start = *windows->origin("tea");

    press("tea", {500, 500}, {500, 504}); // 4 points exactly
    EXPECT_EQ(actions, std::vector<BubbleAction>{BubbleAction::clockApp});
    EXPECT_EQ(*windows->origin("tea"), start);

    press("plain", {500, 500}, {501, 500});
    EXPECT_EQ(actions.size(), 1u) << "a card without an action ignores clicks";

    press("tea", {500, 500}, {400, 600});
    EXPECT_EQ(actions.size(), 1u) << "a move is no click";
    const Point moved{start.x - 100, start.y + 100};
    EXPECT_EQ(*windows->origin("tea"), moved);

    // The moved card keeps its place and takes no slot: the others close up.
    windows->refresh();
    EXPECT_EQ(*windows->origin("tea"), moved);
    EXPECT_DOUBLE_EQ(x("plain"), 991);
    EXPECT_DOUBLE_EQ(x("third"), 991 + 82);
}

TEST_F(BubbleWindowsTest, DraggedCardStaysOnTheScreen)
{
    post({.id = "a"});
    windows->refresh();
    const Point start = *windows->origin("a");
    press("a", {500, 500}, {-5000, 500});
    EXPECT_DOUBLE_EQ(windows->origin("a")->x, -10);
    press("a", {500, 500}, {5000, 5000});
    EXPECT_EQ(*windows->origin("a"), (Point{1440 - 86, 900 - 112}));
    press("a", {500, 500}, {500, -5000});
    EXPECT_DOUBLE_EQ(windows->origin("a")->y, 0);
    (void)start;
    // The screen shrinks: the next pass clamps the moved card again.
    screen = CardLayout::Rect{0, 0, 800, 600};
    windows->refresh();
    EXPECT_EQ(*windows->origin("a"), (Point{800 - 86, 0}));
}

TEST_F(BubbleWindowsTest, PressesOfGoneCardsDoNothing)
{
    post({.id = "a", .kind = WidgetKind::timer, .duration = 60});
    windows->refresh();
    pointer = {1, 1};
    windows->pressChanged("a");
    (void)store.apply(Command::remove("a"), time.wallTime());
    windows->refresh();
    windows->pressEnded("a");
    windows->pressChanged("nobody");
    EXPECT_TRUE(actions.empty());
}

TEST_F(BubbleWindowsTest, TwoHundredCardsWithUnusualTexts)
{
    const std::string huge(100'000, 'x');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::optional<double>> values{nan, -1, 7, std::nullopt, 0.5};
    for (int i = 0; i < 200; ++i) {
        HUDWidget w{.id = "w" + std::to_string(i), .title = i % 2 ? huge : "line\nbreak \u05e9\u05dc\u05d5\u05dd \xF0\x9F\x98\x80",
                    .detail = huge + "\n" + huge, .value = values[static_cast<std::size_t>(i) % values.size()]};
        if (i % 7 == 0) {
            w.kind = WidgetKind::timer;
            w.endsAt = time.wallTime() - 10; // already ended
        }
        (void)store.apply(Command::post(w), time.wallTime());
    }
    refreshAll();
    EXPECT_EQ(windows->count(), store.widgets().size());
    time.advance(1.1);
    for (const HUDWidget& w : store.widgets()) {
        const auto origin = windows->origin(w.id);
        ASSERT_TRUE(origin);
        EXPECT_GE(origin->x, -10);
        EXPECT_LE(origin->x, 1440 - 86);
    }
    // Every face draws inside its circle: the window's corners stay clear.
    BubbleCard* card = windows->card("w1");
    ASSERT_TRUE(card);
    card->setHovering(true);
    time.advance(1);
    QImage image(BubbleCard::kWidth, BubbleCard::kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        card->render(painter, 123.4);
    }
    CardsTest::save(image, "card-bad-input");
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, 60).alpha(), 0);
    (void)store.apply(Command::clear(), time.wallTime());
    windows->refresh();
    EXPECT_EQ(windows->count(), 0u);
}

} // namespace

TEST_F(BubbleWindowsTest, CardsPiledDeepUnderOthersRestUntilUncovered)
{
    // Twenty cards with water: past the screen's left edge they pile up at one place, each
    // over the one before; all but the top few of the pile stop drawing.
    postMany(20);
    refreshAll();
    std::vector<BubbleCard*> pile;
    for (int i = 0; i < 20; ++i) {
        BubbleCard* card = windows->card("c" + std::to_string(i));
        if (x("c" + std::to_string(i)) == -10)
            pile.push_back(card);
        else
            EXPECT_FALSE(card->isCovered()) << i << " stands alone beside the orb";
    }
    ASSERT_GT(pile.size(), 6u);
    // Shown later, stacked higher: the last three are on top.
    for (std::size_t i = 0; i < pile.size(); ++i) {
        EXPECT_EQ(pile[i]->isCovered(), i + BubbleCard::kCoverDepth < pile.size()) << i;
        // Its shadow, outside the bubbles over it, adds to theirs: the window stays.
        EXPECT_TRUE(pile[i]->isVisible()) << i;
    }
    const std::size_t animating = 20 - pile.size() + BubbleCard::kCoverDepth;
    EXPECT_EQ(frames.subscriberCount(), animating) << "only cards that can be seen move their water";

    // The first paint, of the window being shown, comes whatever covers it.
    QCoreApplication::processEvents();
    WindowEvents seen;
    pile.front()->installEventFilter(&seen);
    for (int step = 0; step < 60; ++step) {
        time.advance(FrameClock::kInterval);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(seen.paints, 0);

    // The cards over it go: it moves and draws again.
    const int covering = static_cast<int>(pile.size()) - 1;
    for (int i = 19; i > 19 - covering; --i)
        EXPECT_EQ(replyText(store.apply(Command::remove("c" + std::to_string(i)), time.wallTime())), "ok");
    windows->refresh();
    EXPECT_FALSE(pile.front()->isCovered());
    time.advance(BubbleCard::kAnimationInterval);
    QCoreApplication::processEvents();
    EXPECT_GE(seen.paints, 1);
}
