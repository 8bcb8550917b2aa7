#pragma once

#include "app/cards/BubbleCard.h"
#include "core/cards/BubbleSpec.h"
#include "core/cards/CardLayout.h"
#include "core/cards/CardPress.h"
#include "core/model/HUDWidget.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class FrameClock;
class TimeSource;
class WidgetStore;

// The card windows beside the orb: one window per widget of the store, kept in step
// with the widget list, laid out in a row next to the orb (CardLayout), dragged
// elsewhere by the user, and turning a click on a card into its action.
//
// refresh() is called by the owner's layout pass, never from inside a store
// announcement: a card may be the one whose menu or close button changed the store.
// Until `orbFrame` gives a frame, no window is made (removals still happen).
//
// All geometry is in the bottom-left screen space. Main thread only. A press reported
// after its card's widget went away does nothing.
class BubbleWindows final {
public:
    struct Platform {
        // The main screen's full frame; none when there is no screen.
        std::function<std::optional<CardLayout::Rect>()> screen;
        // The pointer's global location.
        std::function<CardLayout::Point()> pointer;
        // Carries out a card's click action.
        std::function<void(BubbleAction)> perform;
    };

    // The real desktop: the primary screen, the cursor, the freedesktop actions.
    [[nodiscard]] static Platform systemPlatform();

    // `frames` is the app's shared frame clock; the cards take at most every other tick of it.
    BubbleWindows(WidgetStore& store, TimeSource& time, FrameClock& frames);
    BubbleWindows(WidgetStore& store, TimeSource& time, FrameClock& frames, Platform platform);
    ~BubbleWindows();
    BubbleWindows(const BubbleWindows&) = delete;
    BubbleWindows& operator=(const BubbleWindows&) = delete;

    // The orb panel's frame; the zero rectangle until the owner sets it.
    std::function<CardLayout::Rect()> orbFrame = [] { return CardLayout::Rect{}; };

    // Brings the windows in line with the store's widgets and lays them out.
    void refresh();

    // The union of the visible card windows' frames; a null rectangle when none shows.
    [[nodiscard]] QRectF frame() const;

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
    };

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
};
