#include "app/shell/BarCards.h"

#include "app/cards/MessagesBubble.h"
#include "app/cards/SheetPanel.h"
#include "app/orb/BarController.h"
#include "app/panels/AppIcons.h"

BarCards::BarCards(WidgetStore& store, Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames,
                   BarController& bar)
    : m_bar(bar)
    , m_cards(store, time, frames)
    , m_sheet(std::make_unique<MessagesBubble>(bubble, ui, m_scroll, time, frames))
    , m_panel(std::make_unique<SheetPanel>(*m_sheet, ui, time))
{
    m_cards.orbFrame = [&bar] {
        const QRectF frame = bar.orbFrame();
        return CardLayout::Rect{frame.x(), frame.y(), frame.width(), frame.height()};
    };
    m_sheet->icon = [](const std::string& id) { return AppIcons::icon(id); };
    m_bar.cardsFrame = [this] { return m_cards.frame(); };
    m_bar.onCardsRefresh = [this] {
        m_cards.refresh();
        m_panel->refresh();
    };
    m_bar.onSheetPlaced = [this](QPointF origin) { m_panel->placed(origin); };
}

BarCards::~BarCards()
{
    m_bar.cardsFrame = nullptr;
    m_bar.onCardsRefresh = nullptr;
    m_bar.onSheetPlaced = nullptr;
}
