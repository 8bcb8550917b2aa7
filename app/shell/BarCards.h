#pragma once

#include "app/cards/BubbleWindows.h"
#include "app/cards/MessagesScroll.h"
#include "app/cards/SheetHost.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <memory>

class BarController;
class Bubble;
class BubbleController;
class MessagesBubble;
class SheetPanel;
class TimeSource;
class WidgetStore;
class Workspace;

// Joins the card windows and the message sheet's panel to the bar: the cards stand beside
// the orb's frame and lay out again whenever the bar places the orb, and the sheet's
// panel goes where the bar places the open sheet. The sheet reads the orb controller's
// sheet state and asks the controller to close it or open a notification. The bar reads
// the cards' frame through the function its owner hands it (see `frame`). Its connections
// to the bar go with it. Main thread only (checked in debug builds); lives as long as the
// bar.
class BarCards final {
public:
    // `workspace` carries out the cards' click actions.
    BarCards(WidgetStore& store, Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames,
             BarController& bar, std::shared_ptr<Workspace> workspace);
    ~BarCards();
    BarCards(const BarCards&) = delete;
    BarCards& operator=(const BarCards&) = delete;

    [[nodiscard]] BubbleWindows& cards() { return m_cards; }
    [[nodiscard]] MessagesBubble& sheet() { return *m_sheet; }

private:
    // The sheet's requests, carried out by the orb controller; icons from the desktop.
    class Host final : public SheetHost {
    public:
        explicit Host(BubbleController& ui) : m_ui(ui) {}
        [[nodiscard]] QIcon icon(const std::string& bundleID) const override;
        void closeSheet() override;
        void open(const AppNotification& notification) override;

    private:
        BubbleController& m_ui;
    };

    MessagesScroll m_scroll;
    Host m_host;
    BubbleWindows m_cards;
    std::unique_ptr<MessagesBubble> m_sheet;
    std::unique_ptr<SheetPanel> m_panel;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Connection m_laidOut;
    Connection m_sheetPlaced;
};
