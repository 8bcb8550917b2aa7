#include "app/cards/SheetPanel.h"

#include "app/cards/MessagesBubble.h"
#include "app/orb/BubbleController.h"
#include "app/time/TimeSource.h"
#include "core/cards/MessageSheet.h"

SheetPanel::SheetPanel(MessagesBubble& sheet, BubbleController& ui, TimeSource& time)
    : m_sheet(sheet)
    , m_ui(ui)
    , m_orderOut(time.makeTimer(Timer::Precision::Precise))
{
    m_orderOut->onFire = [this] {
        if (!m_fading || m_ui.isOpen())
            return;
        m_fading = false;
        m_sheet.orderOut();
    };
}

SheetPanel::~SheetPanel() = default;

void SheetPanel::placed(QPointF origin)
{
    if (!m_ui.isOpen())
        return;
    m_sheet.setPlacementFrame(QRectF(origin, QSizeF(MessageSheet::kPanel, MessageSheet::kPanel)));
    if (!m_sheet.isVisible()) {
        m_sheet.setWindowOpacity(1);
        m_sheet.orderFront();
    }
    m_fading = false;
}

void SheetPanel::refresh()
{
    if (m_ui.isOpen() || !m_sheet.isVisible() || m_fading)
        return;
    m_fading = true;
    m_orderOut->start(kOrderOutDelay, Timer::Repeat::Once);
}
