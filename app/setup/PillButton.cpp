/*
 * Draws a capsule whose size comes from its font and label and whose look is decided at paint time
 * from the prominent, pressed and focus states. Being prominent changes colours only, so
 * setProminent() asks for a repaint and no new layout. Clicks and key presses are handled by
 * QAbstractButton.
 */
#include "app/setup/PillButton.h"

#include "app/setup/SetupStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

PillButton::PillButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFont(SetupStyle::font(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab reaches it, a click does not move the focus ring onto it.
    setFocusPolicy(Qt::TabFocus);
}

void PillButton::setProminent(bool prominent)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_prominent = prominent;
    update();
}

QSize PillButton::sizeHint() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QFontMetrics metrics(font());
    // A label 50 wide in a font 15 high gives 74 x 27.
    return {metrics.horizontalAdvance(text()) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY};
}

void PillButton::paintEvent(QPaintEvent*)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
    const QRectF r = QRectF(rect());
    const double radius = r.height() / 2;
    QColor fill = m_prominent ? SetupStyle::kPillBlue : QColor(0, 0, 0, 26); // primary at opacity 0.1
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (hasFocus()) {
        // The ring stays inside the button: its size is the capsule's, laid out tight.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(SetupStyle::kInk, 2));
        // A 2-pixel pen straddles its path, so an inset of 1 puts its outer edge on the button's
        // edge; the radius shrinks by the same amount to keep the curves concentric.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        if (m_prominent) {
            p.setPen(QPen(QColor(Qt::white), 1.5));
            // 2.75 is the dark ring's 2 pixels plus half of this pen's 1.5, so the white ring
            // starts where the dark one ends.
            p.drawRoundedRect(r.adjusted(2.75, 2.75, -2.75, -2.75), radius - 2.75, radius - 2.75);
        }
    }
    p.setPen(m_prominent ? QColor(Qt::white) : SetupStyle::kInk);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}
