#include "app/setup/PillButton.h"

#include "app/setup/SetupStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

PillButton::PillButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFont(SetupStyle::font(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    p.setPen(m_prominent ? QColor(Qt::white) : SetupStyle::kInk);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}
