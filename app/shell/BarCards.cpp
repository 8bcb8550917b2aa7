/*
 * The bar drives both windows through two signals: laidOut refreshes the cards and then the
 * sheet's panel, and sheetPlaced hands the panel its origin. Requests from the sheet run the other
 * way, through Host to the orb controller.
 */
#include "app/shell/BarCards.h"

#include "app/cards/MessagesBubble.h"
#include "app/cards/SheetPanel.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/panels/AppIcons.h"

BarCards::BarCards(WidgetStore& store, Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames,
                   BarController& bar, std::shared_ptr<Workspace> workspace)
    : m_host(ui)
    , m_cards(store, time, frames, BubbleWindows::systemPlatform(std::move(workspace), [&bar] {
                  // Read at each call, so the cards follow an orb that has moved. The bar must
                  // outlive this function, which holds it by reference.
                  const QRectF frame = bar.orbFrame();
                  return CardLayout::Rect{frame.x(), frame.y(), frame.width(), frame.height()};
              }))
    , m_sheet(std::make_unique<MessagesBubble>(bubble, ui.sheet(), m_host, m_scroll, time, frames))
    , m_panel(std::make_unique<SheetPanel>(*m_sheet, ui.sheet(), time))
{
    m_laidOut = bar.laidOut.connect([this] {
        SORVANE_CHECK_THREAD(m_threadChecker);
        m_cards.refresh();
        m_panel->refresh();
    });
    m_sheetPlaced = bar.sheetPlaced.connect([this](QPointF origin) {
        SORVANE_CHECK_THREAD(m_threadChecker);
        m_panel->placed(origin);
    });
}

// Defaulted here because the header only declares MessagesBubble and SheetPanel, and unique_ptr
// cannot delete an incomplete type.
BarCards::~BarCards() = default;

QIcon BarCards::Host::icon(const std::string& bundleID) const
{
    return AppIcons::icon(bundleID);
}

void BarCards::Host::closeSheet()
{
    m_ui.closeSheet();
}

void BarCards::Host::open(const AppNotification& notification)
{
    m_ui.open(notification);
}
