/*
 * Shows the sheet's window while the sheet is open and hides it after a delay once closed.
 * refresh() sets m_fading and starts the timer; placed() clears the flag, which turns a pending
 * timeout into a no-op.
 */
#include "app/cards/SheetPanel.h"

#include "app/cards/MessagesBubble.h"
#include "app/time/TimeSource.h"
#include "core/cards/MessageSheet.h"
#include "core/orb/SheetState.h"

SheetPanel::SheetPanel(MessagesBubble& sheet, const SheetState& state, TimeSource& time)
    : m_sheet(sheet)
    , m_state(state)
    , m_orderOut(time.makeTimer(Timer::Precision::Precise))
{
    m_orderOut->onFire = [this] {
        if (!m_fading || m_state.isOpen())
            return;
        m_fading = false;
        m_sheet.orderOut();
    };
}

SheetPanel::~SheetPanel() = default;

void SheetPanel::placed(QPointF origin)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_state.isOpen())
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
    SORVANE_CHECK_THREAD(m_threadChecker);
    // With m_fading set, further refreshes stop here and do not start the delay again.
    if (m_state.isOpen() || !m_sheet.isVisible() || m_fading)
        return;
    m_fading = true;
    m_orderOut->start(kOrderOutDelay, Timer::Repeat::Once);
}
