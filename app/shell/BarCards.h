#pragma once

#include "app/cards/BubbleWindows.h"
#include "app/cards/MessagesScroll.h"

#include <memory>

class BarController;
class Bubble;
class BubbleController;
class MessagesBubble;
class SheetPanel;
class TimeSource;
class WidgetStore;

// Joins the card windows and the message sheet's panel to the bar: the cards stand beside
// the orb's frame and are laid out by every refresh of the bar, their frame joins the
// bar's, and the sheet's panel goes where the bar places the open sheet. Unhooks itself
// from the bar when destroyed. Main thread only; lives as long as the bar.
class BarCards final {
public:
    BarCards(WidgetStore& store, Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames,
             BarController& bar);
    ~BarCards();
    BarCards(const BarCards&) = delete;
    BarCards& operator=(const BarCards&) = delete;

    [[nodiscard]] BubbleWindows& cards() { return m_cards; }
    [[nodiscard]] MessagesBubble& sheet() { return *m_sheet; }

private:
    BarController& m_bar;
    MessagesScroll m_scroll;
    BubbleWindows m_cards;
    std::unique_ptr<MessagesBubble> m_sheet;
    std::unique_ptr<SheetPanel> m_panel;
};
