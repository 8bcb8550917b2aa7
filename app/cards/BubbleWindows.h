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
// Making and first showing a window is the slow part of a card: each waits on the X
// server several times, from about a millisecond on an idle desktop to tens while the
// server and the compositor are busy with the windows just shown. A burst of new widgets
// gets its windows over the frames of the shared clock, in the store's order, so the event
// loop answers the socket in between: a window is made (hidden, already in its place) in
// one step and shown in another, and each frame takes steps only while the time they took
// stays under kFrameBudget, at most kNewCardsPerFrame windows made, and at least one step.
// The cards still waiting keep their slots: the others stand where they will stay.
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
        // Whether a new window can be made now without waiting on the display; new cards
        // wait for a later frame while it cannot. Always when unset.
        std::function<bool()> displayAnswers;
    };

    // The primary screen and the cursor of this desktop, the actions carried out through
    // `workspace` and the orb's frame from `orbFrame`.
    [[nodiscard]] static Platform systemPlatform(std::shared_ptr<Workspace> workspace,
                                                 std::function<CardLayout::Rect()> orbFrame);

    // At most this many new card windows are made per frame of the shared clock.
    static constexpr int kNewCardsPerFrame = 4;
    // Seconds of a frame that making and first showing windows may take; one step that
    // starts within it may end past it.
    static constexpr double kFrameBudget = 0.005;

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

    // Whether some widgets still wait for their windows to be made or shown (on the next
    // frames).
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
        std::unique_ptr<BubbleCard> card;
        HUDWidget widget;
        std::optional<CardLayout::Point> moved;
        CardPress press;
        Connection pressed; // last: the card stops reporting before the rest goes
    };

    void scheduleRefresh();
    // A frame of the shared clock while windows are being made: a new allowance, and the
    // widgets still waiting get theirs.
    void makeFrame();
    // Whether this frame's allowance leaves room for another step.
    [[nodiscard]] bool mayStep() const;
    // Runs one step of making or showing windows and counts its time against the frame.
    void step(const std::function<void()>& work);
    Item& makeItem(const HUDWidget& widget, std::optional<CardLayout::Point> origin);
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
    // Since the last frame: windows made, steps taken and the seconds they took; and
    // whether widgets were left without a window or a shown one.
    int m_madeThisFrame = 0;
    int m_stepsThisFrame = 0;
    double m_spentThisFrame = 0;
    bool m_waiting = false;
    FrameClock::Subscription m_making;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Connection m_widgetsChanged;
};
