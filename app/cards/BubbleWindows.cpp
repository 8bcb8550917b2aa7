#include "app/cards/BubbleWindows.h"

#include "app/layers/FrameClock.h"

#include "app/cards/BubbleActions.h"
#include "app/panels/DisplayAnswers.h"
#include "app/panels/PlacementSpace.h"
#include "app/panels/PointerTracker.h"
#include "app/panels/Workspace.h"
#include "app/time/TimeSource.h"
#include "core/widgets/WidgetStore.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

BubbleWindows::Platform BubbleWindows::systemPlatform(std::shared_ptr<Workspace> workspace,
                                                      std::function<CardLayout::Rect()> orbFrame)
{
    Platform platform;
    platform.screen = []() -> std::optional<CardLayout::Rect> {
        const QScreen* screen = PlacementSpace::mainScreen();
        if (!screen)
            return std::nullopt;
        const ScreenRect s = PlacementSpace::current().screenFrame(screen);
        return CardLayout::Rect{s.x, s.y, s.width, s.height};
    };
    platform.pointer = [] {
        const QPointF p = PlacementSpace::current().fromQt(QPointF(PointerTracker::application().position()));
        return CardLayout::Point{p.x(), p.y()};
    };
    platform.perform = [workspace = std::move(workspace)](BubbleAction action) {
        if (workspace)
            BubbleActions::perform(action, *workspace);
    };
    platform.orbFrame = std::move(orbFrame);
    platform.displayAnswers = &DisplayAnswers::now;
    return platform;
}

BubbleWindows::BubbleWindows(WidgetStore& store, TimeSource& time, FrameClock& frames, Platform platform)
    : m_store(store)
    , m_time(time)
    , m_platform(std::move(platform))
    , m_clock(frames)
{
    m_widgetsChanged = m_store.widgetsChanged.connect([this](const std::vector<HUDWidget>&) { scheduleRefresh(); });
}

void BubbleWindows::scheduleRefresh()
{
    m_nextRefresh.request();
}

BubbleWindows::~BubbleWindows()
{
    // The frames stop before the cards they make go.
    m_making.reset();
    m_items.clear();
}

void BubbleWindows::refresh()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto screen = m_platform.screen ? m_platform.screen() : std::nullopt;
    if (!screen)
        return;
    const std::vector<HUDWidget>& widgets = m_store.widgets();
    m_waiting = false;
    std::set<std::string> ids;
    for (const HUDWidget& w : widgets)
        ids.insert(w.id);

    for (auto it = m_items.begin(); it != m_items.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        if (std::unique_ptr<BubbleCard> card = std::move(it->second.card)) {
            card->orderOut();
            // The card may be inside its own event handler (its close button): Qt deletes it
            // once control is back in the event loop.
            card.release()->deleteLater();
        }
        it = m_items.erase(it);
    }

    const CardLayout::Rect orb = m_platform.orbFrame ? m_platform.orbFrame() : CardLayout::Rect{};
    if (orb.isZero())
        return;

    std::vector<CardLayout::Card> cards;
    cards.reserve(widgets.size());
    for (const HUDWidget& w : widgets) {
        const auto it = m_items.find(w.id);
        if (it == m_items.end())
            cards.push_back({w.id, std::nullopt, false});
        else
            cards.push_back({w.id, it->second.moved, it->second.press.dragging});
    }
    const std::vector<CardLayout::Placement> placements = CardLayout::layout(*screen, orb, cards);

    // Asked once a refresh, and only when a window is to be made.
    std::optional<bool> displayAnswers;
    const auto mayMakeWindow = [&] {
        if (!displayAnswers)
            displayAnswers = !m_platform.displayAnswers || m_platform.displayAnswers();
        return *displayAnswers;
    };
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const HUDWidget& w = widgets[i];
        auto it = m_items.find(w.id);
        if (it == m_items.end()) {
            if (m_madeThisFrame >= kNewCardsPerFrame || !mayStep() || !mayMakeWindow()) {
                // Its slot stays taken in the layout above, so nothing moves when it comes.
                m_waiting = true;
                continue;
            }
            ++m_madeThisFrame;
            step([&] { makeItem(w, placements[i].origin); });
            it = m_items.find(w.id);
        }
        Item& item = it->second;
        item.widget = w;
        if (!item.card)
            continue;
        // Every refresh passes every widget; the card's face already follows the clock on
        // its own, so only a widget that changed is handed over (and redrawn).
        if (!(item.card->widget() == w))
            item.card->setWidget(w);
        if (placements[i].origin)
            place(item, *placements[i].origin);
        if (item.card->isVisible())
            continue;
        if (!mayStep()) {
            m_waiting = true;
            continue;
        }
        step([&] { item.card->orderFront(); });
    }
    updateCover();
    // The allowance comes back only with a frame, so refreshes in between take no more steps.
    if ((m_waiting || m_stepsThisFrame > 0) && !m_making.isActive())
        m_making = m_clock.subscribe([this](double) { makeFrame(); });
}

bool BubbleWindows::mayStep() const
{
    return m_spentThisFrame < kFrameBudget;
}

void BubbleWindows::step(const std::function<void()>& work)
{
    const double started = m_time.mediaTime();
    ++m_stepsThisFrame;
    work();
    m_spentThisFrame += std::max(m_time.mediaTime() - started, 0.0);
}

void BubbleWindows::makeFrame()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_madeThisFrame = 0;
    m_stepsThisFrame = 0;
    m_spentThisFrame = 0;
    if (m_waiting)
        refresh();
    if (m_stepsThisFrame == 0)
        m_making.reset();
}

void BubbleWindows::updateCover()
{
    // Cards that do not fit beside the orb pile up at the screen's edge, each exactly over the
    // one before. The glass of a bubble lets through at most about an eighth of what lies
    // under it, so under a few bubbles a card's water and face cannot be seen and it need not
    // draw them. Its window stays: the shadows beside the bubbles add up through the whole pile.
    // Bubbles of one size cover one another wholly only when they share a centre; a card partly
    // covered keeps drawing, as its pixels beside the others still show.
    std::set<BubbleCard*> ours;
    for (const auto& [id, item] : m_items)
        if (item.card)
            ours.insert(item.card.get());
    std::map<std::pair<int, int>, int> above;
    const std::vector<HudWindow*> order = HudWindow::stackingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* card = dynamic_cast<BubbleCard*>(*it);
        if (!card || !ours.contains(card))
            continue;
        int& count = above[{card->x(), card->y()}];
        card->setCovered(count >= BubbleCard::kCoverDepth);
        ++count;
    }
    for (BubbleCard* card : ours)
        if (!card->isVisible())
            card->setCovered(false);
}

BubbleWindows::Item& BubbleWindows::makeItem(const HUDWidget& widget, std::optional<CardLayout::Point> origin)
{
    Item& item = m_items[widget.id];
    item.widget = widget;
    item.card = std::make_unique<BubbleCard>(widget, m_store, m_time, m_clock);
    BubbleCard* card = item.card.get();
    const std::string id = widget.id;
    // The item's connection goes with it: a removed card reports no more presses while it
    // waits to be deleted.
    item.pressed = card->pressed.connect([this, id](BubbleCard::Phase phase) {
        if (phase == BubbleCard::Phase::up)
            pressEnded(id);
        else
            pressChanged(id);
    });
    if (origin)
        place(item, *origin);
    // The native window now, hidden and in its place: showing it is a step of its own.
    static_cast<void>(card->winId());
    return item;
}

CardLayout::Point BubbleWindows::originOf(const Item& item)
{
    const QRectF f = item.card ? item.card->placementFrame() : QRectF();
    return {f.x(), f.y()};
}

void BubbleWindows::place(Item& item, CardLayout::Point origin)
{
    if (!item.card)
        return;
    const QRectF current = item.card->placementFrame();
    if (!current.isEmpty() && current.x() == origin.x && current.y() == origin.y)
        return;
    item.card->setPlacementFrame(QRectF(origin.x, origin.y, BubbleCard::kWidth, BubbleCard::kHeight));
}

std::optional<CardLayout::Point> BubbleWindows::origin(const std::string& id) const
{
    const auto it = m_items.find(id);
    if (it == m_items.end() || !it->second.card || it->second.card->placementFrame().isEmpty())
        return std::nullopt;
    return originOf(it->second);
}

BubbleCard* BubbleWindows::card(const std::string& id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.card.get();
}

QRectF BubbleWindows::frame() const
{
    QRectF united;
    for (const auto& [id, item] : m_items)
        if (item.card && item.card->isVisible())
            united = united.isNull() ? item.card->placementFrame() : united.united(item.card->placementFrame());
    return united;
}

void BubbleWindows::pressChanged(const std::string& id)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = m_items.find(id);
    if (it == m_items.end())
        return;
    const auto screen = m_platform.screen ? m_platform.screen() : std::nullopt;
    if (!screen || !m_platform.pointer)
        return;
    Item& item = it->second;
    const auto moved = item.press.changed(m_platform.pointer(), originOf(item), *screen);
    if (!moved)
        return;
    place(item, *moved);
    item.moved = *moved;
    updateCover();
}

void BubbleWindows::pressEnded(const std::string& id)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = m_items.find(id);
    if (it == m_items.end())
        return;
    if (!it->second.press.ended())
        return;
    const BubbleSpec spec = BubbleSpec::from(it->second.widget, m_time.wallTime());
    if (spec.action && m_platform.perform)
        m_platform.perform(*spec.action);
}
