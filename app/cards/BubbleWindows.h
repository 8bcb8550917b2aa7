#pragma once

#include "app/cards/BubbleCard.h"
#include "app/time/NextTurn.h"
#include "core/cards/BubbleSpec.h"
#include "core/cards/CardLayout.h"
#include "core/cards/CardPress.h"
#include "core/model/HUDWidget.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class FrameClock;
class TimeSource;
class Workspace;
class WidgetStore;

// The card windows beside the orb: one window per widget of the store, kept in step
// with the widget list, laid out in a row next to the orb (CardLayout), dragged
// elsewhere by the user, and turning a click on a card into its action.
//
// The windows follow the store's own announcements, one refresh on the next turn of the
// event loop for any number of them, never from inside one: a card may be the one whose
// menu or close button changed the store. The owner's layout pass (the orb moved) calls
// refresh() too. Until `Platform::orbFrame` gives a frame, no window is made (removals
// still happen).
//
// Making and first showing a window is the slow part of a card (a few milliseconds each
// with the X server and the compositor): a burst of new widgets gets its windows a few per
// frame of the shared clock, in the store's order, so the event loop answers the socket in
// between. The cards still waiting keep their slots: the others stand where they will stay.
//
// All geometry is in the bottom-left screen space. Main thread only (checked in debug
// builds). A press reported after its card's widget went away does nothing.
class BubbleWindows final {
public:
    struct Platform {
        // The main screen's full frame; none when there is no screen.
        std::function<std::optional<CardLayout::Rect>()> screen;
        // The pointer's global location.
        std::function<CardLayout::Point()> pointer;
        // Carries out a card's click action.
        std::function<void(BubbleAction)> perform;
        // The orb panel's frame; the zero rectangle while there is no orb.
        std::function<CardLayout::Rect()> orbFrame;
    };

    // The primary screen and the cursor of this desktop, the actions carried out through
    // `workspace` and the orb's frame from `orbFrame`.
    [[nodiscard]] static Platform systemPlatform(std::shared_ptr<Workspace> workspace,
                                                 std::function<CardLayout::Rect()> orbFrame);

    // New card windows made per frame of the shared clock.
    static constexpr int kNewCardsPerFrame = 4;

    // `frames` is the app's shared frame clock; the cards take at most every other tick of it.
    BubbleWindows(WidgetStore& store, TimeSource& time, FrameClock& frames, Platform platform);
    ~BubbleWindows();
    BubbleWindows(const BubbleWindows&) = delete;
    BubbleWindows& operator=(const BubbleWindows&) = delete;

    // Brings the windows in line with the store's widgets and lays them out.
    void refresh();
    [[nodiscard]] bool isRefreshScheduled() const { return m_nextRefresh.isPending(); }

    // The union of the visible card windows' frames; a null rectangle when none shows.
    [[nodiscard]] QRectF frame() const;

    // Whether some widgets still wait for their windows (made on the next frames).
    [[nodiscard]] bool isMakingCards() const { return m_waiting; }

    // For tests and the owner: the card of a widget id, or nullptr; the number of cards.
    [[nodiscard]] BubbleCard* card(const std::string& id) const;
    [[nodiscard]] std::size_t count() const { return m_items.size(); }
    // Where the card's window stands, when it has been placed.
    [[nodiscard]] std::optional<CardLayout::Point> origin(const std::string& id) const;

    // A press on the card's bubble: down or dragged, and up.
    void pressChanged(const std::string& id);
    void pressEnded(const std::string& id);

private:
    struct Item {
        QPointer<BubbleCard> card;
        HUDWidget widget;
        std::optional<CardLayout::Point> moved;
        CardPress press;
        Connection pressed; // last: the card stops reporting before the rest goes
    };

    void scheduleRefresh();
    // A frame of the shared clock while windows are being made: a new allowance, and the
    // widgets still waiting get theirs.
    void makeFrame();
    Item& makeItem(const HUDWidget& widget);
    // Tells every card whether enough cards stand over its bubble to hide it.
    void updateCover();
    void place(Item& item, CardLayout::Point origin);
    [[nodiscard]] static CardLayout::Point originOf(const Item& item);

    WidgetStore& m_store;
    TimeSource& m_time;
    Platform m_platform;
    FrameClock& m_clock;
    std::map<std::string, Item> m_items;
    NextTurn m_nextRefresh {[this] { refresh(); }};
    // Windows made since the last frame, and whether widgets were left without one.
    int m_madeThisFrame = 0;
    bool m_waiting = false;
    FrameClock::Subscription m_making;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Connection m_widgetsChanged;
};
