/*
 * Shows the hub's hint after the pointer has rested on it for the style's delay. follow() stores
 * the place and starts the timer, whose callback shows the text and marks it shown; hide() undoes
 * either stage and also runs on destruction.
 */
#include "app/orb/OrbTooltip.h"

#include "app/time/TimeSource.h"
#include "app/time/Timer.h"
#include "core/orb/OrbGeometry.h"

#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <cmath>

OrbTooltip::OrbTooltip(QWidget& view, TimeSource& time)
    : m_view(view)
    , m_delay(time.makeTimer(Timer::Precision::Coarse))
{
    // Reads the position and hub rectangle when it fires, so the last values follow() stored
    // count.
    m_delay->onFire = [this] {
        m_shown = true;
        QToolTip::showText(m_at, hubText(), &m_view, m_hub);
    };
}

OrbTooltip::~OrbTooltip()
{
    hide();
}

QString OrbTooltip::hubText()
{
    return QStringLiteral("Press and hold for a moment: a drop comes out. Let it go on an app to watch it.");
}

QString OrbTooltip::textAt(QPointF local)
{
    const double distance = std::hypot(local.x() - OrbGeometry::kCentre, local.y() - OrbGeometry::kCentre);
    return distance <= OrbGeometry::kHubRadiusPoints ? hubText() : QString();
}

void OrbTooltip::follow(std::optional<QPointF> local, QPoint global, QPointF squareOrigin)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!local || textAt(*local).isEmpty()) {
        hide();
        return;
    }
    m_at = global;
    const double r = OrbGeometry::kHubRadiusPoints;
    // Rounded outwards to whole pixels, in the view's coordinates; Qt hides the tip once the
    // pointer leaves this rectangle.
    m_hub = QRectF(squareOrigin + QPointF(OrbGeometry::kCentre - r, OrbGeometry::kCentre - r), QSizeF(2 * r, 2 * r))
                .toAlignedRect();
    // The style answers in milliseconds and the timer takes seconds: 700 becomes 0.7.
    if (!m_shown)
        m_delay->start(m_view.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &m_view) / 1000.0,
                       Timer::Repeat::Once);
}

void OrbTooltip::hide()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_delay->stop();
    // QToolTip is shared by the whole application, so hiding without this check could close
    // another widget's tip.
    if (m_shown) {
        m_shown = false;
        QToolTip::hideText();
    }
}

bool OrbTooltip::isShown() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_shown;
}

bool OrbTooltip::isPending() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_delay->isActive();
}
