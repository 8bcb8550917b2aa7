#include "app/cards/BubbleCard.h"

#include "app/cards/CardMenu.h"
#include "app/cards/PaintedButtons.h"
#include "app/effects/RowBands.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/panels/PlacementSpace.h"
#include "core/cards/CardLayout.h"
#include "core/widgets/WidgetStore.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

BubbleCard::BubbleCard(HUDWidget widget, WidgetStore& store, TimeSource& time, FrameClock& clock,
                       std::function<void()> quit, QWidget* parent)
    : HudWindow(parent)
    , m_widget(std::move(widget))
    , m_store(store)
    , m_time(time)
    , m_clock(clock)
    , m_quit(std::move(quit))
    , m_bubble(BubbleSpec::from(m_widget, time.wallTime()), kDiameter)
    , m_faceTimer(time.makeTimer(Timer::Precision::Coarse))
    , m_surface(*this, [this](QImage& picture, const QRegion& area) { draw(picture, area); })
{
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    setInputRegion(hitRegion());
    updateShape();
    m_faceTimer->onFire = [this] { refreshFace(); };
    m_faceTimer->start(1.0);
    // Told to screen readers where it is drawn fully shown; pressing it works unhovered too.
    PaintedButtons::describe(*this, {{[] { return QStringLiteral("Close"); },
                                      [] { return CardOutline::closeButton(1).bounds().toAlignedRect(); },
                                      [this] { close(); }}});
}

BubbleCard::~BubbleCard() = default;

void BubbleCard::setWidget(HUDWidget widget)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (widget == m_widget)
        return;
    m_widget = std::move(widget);
    refreshFace();
}

void BubbleCard::refreshFace()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    BubbleSpec face = BubbleSpec::from(m_widget, m_time.wallTime());
    if (face == m_bubble.spec())
        return;
    m_bubble.setFace(std::move(face));
    // Shown on the next frame, however many updates come first. The label reads the face
    // too; while it is hidden only the bubble changes, and of it only the rows it reports (a
    // timer's second: the number's rows, for the compositor to take up).
    if (m_shown.label > 0 || isHovering())
        m_surface.markWhole();
    updateClock();
    // A label on show may have new words.
    if (m_shown.label > 0)
        updateShape();
}

void BubbleCard::setHovering(bool hovering)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_hover.setHovering(hovering, m_time.mediaTime()))
        return;
    if (hovering) {
        m_store.hold(m_widget.id);
    } else {
        m_store.release(m_widget.id, m_time.wallTime());
        setCursor(Qt::ArrowCursor);
    }
    setInputRegion(hitRegion());
    updateShape();
    updateClock();
}

QRegion BubbleCard::hitRegion() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return CardOutline::hitRegion(isHovering());
}

QRegion BubbleCard::shapeRegion()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_outline.shape(pose(), spec());
}

CardOutline::Pose BubbleCard::pose() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return {m_shown.scale, CardHover::shown(m_shown.close, isHovering()), CardHover::shown(m_shown.label, isHovering())};
}

void BubbleCard::updateShape()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QRegion shape = shapeRegion();
    if (shape == m_shape)
        return;
    m_shape = std::move(shape);
    setFallbackMask(m_shape);
}

std::vector<CardMenu::Item> BubbleCard::menuItems()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return CardMenu::items(m_widget, m_store, m_time, m_quit);
}

void BubbleCard::close()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_store.dismiss(m_widget.id, m_time.wallTime());
}

void BubbleCard::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    updateClock();
}

bool BubbleCard::isHidden() const
{
    // A card grown by the hover, or showing its label or close button, draws outside the
    // bubble that covers it.
    return m_covered && !isHovering() && m_shown == CardHover::Progress{};
}

bool BubbleCard::isSettling() const
{
    return !m_hover.isSettled(m_shown);
}

bool BubbleCard::hasUnshownChanges() const
{
    if (m_bubble.hasChanges())
        return true;
    // Asked twice a frame: the regions are compared only when something is left.
    return m_surface.hasChanges() && !m_surface.changes().subtracted(m_leftToPaint).isEmpty();
}

bool BubbleCard::needsFrames() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const bool shown = isVisible() && !isHidden();
    const bool waterMoves = spec().level.has_value() && shown;
    return waterMoves || (hasUnshownChanges() && shown) || isSettling();
}

void BubbleCard::updateClock()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const bool wanted = needsFrames();
    if (wanted && !m_frames.isActive()) {
        m_frames = m_clock.subscribe([this](double now) { frame(now); }, kAnimationInterval);
    } else if (!wanted) {
        m_frames.reset();
    } else if (isSettling() || hasUnshownChanges()) {
        // Ticks skipped while only the water moved are wanted again for anything else.
        m_frames.skipUntil(-INFINITY);
    }
}

void BubbleCard::skipStillTicks(double mediaTime)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_frames.isActive() || isSettling() || hasUnshownChanges())
        return;
    // The water, just prepared at this frame's phase, shows the same picture until it moves a
    // visible step: the ticks before then would draw nothing, and the clock lets the process
    // sleep through them. The step itself still lands on the tick it would have anyway. A
    // skip is kept to a second, so a wall clock set back or forth is caught up soon.
    const double holds = std::min(m_bubble.waterHolds(), 1.0);
    if (holds > kAnimationInterval)
        m_frames.skipUntil(mediaTime + holds);
}

void BubbleCard::frame(double mediaTime)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const CardHover::Progress shown = m_hover.at(mediaTime);
    const bool settling = shown != m_shown;
    m_shown = shown;
    m_phase = m_time.wallTime2001();
    if (m_backdrop.follow() || settling)
        m_surface.markWhole();
    // Only the hover animations change the shape; the water alone leaves it.
    if (settling)
        updateShape();
    // The water moves a fraction of a pixel per tick: the bubble draws it again once it has
    // moved a visible step, and reports the rows where it did, with those of a new face.
    if (isVisible() && !isHidden() && m_bubble.prepare(m_surface.ratio(), m_phase, m_shown.scale))
        m_surface.markChangedPixels(m_bubble.takeChanged(CardOutline::bubbleCentre()));
    // The cards of one frame go to the X server in one write.
    if (m_surface.show() == PictureSurface::Shown::Repaint)
        m_leftToPaint = m_surface.changes();
    else if (!m_leftToPaint.isEmpty())
        m_leftToPaint = QRegion();
    updateClock();
    skipStillTicks(mediaTime);
}

void BubbleCard::paintEvent(QPaintEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_paints;
    if (m_backdrop.follow())
        m_surface.markWhole();
    m_surface.paint(*event);
    // The surface asks for a paint of its own for what changed outside this one.
    m_leftToPaint = m_surface.changes();
}

void BubbleCard::draw(QImage& picture, const QRegion& area)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Whole rows, each band of them by a painter of its own (RowBands), so QPainter never
    // hands a fill to its thread pool: a card is small enough that the thread switches cost
    // more than the drawing.
    QRegion rows;
    for (const QRect& r : area)
        rows += QRect(0, r.top(), picture.width(), r.height());
    PictureSurface::clear(picture, rows);
    if (m_bubble.prepare(picture.devicePixelRatio(), m_phase, m_shown.scale))
        for (const QRect& band : rows)
            RowBands::paint(picture, band, [&](QPainter& painter) { renderPrepared(painter, m_backdrop.isOn()); });
    // What the bubble changed outside these rows goes out with the next frame.
    m_bubble.forgetChanged(CardOutline::bubbleCentre(), rows);
    if (m_bubble.hasChanges())
        updateClock();
}

void BubbleCard::render(QPainter& painter, double phase)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_bubble.prepare(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, phase, m_shown.scale))
        renderPrepared(painter, OpaqueBackdrop::isWanted());
}

void BubbleCard::renderPrepared(QPainter& painter, bool overBackdrop)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const CardOutline::Pose shown = pose();
    if (overBackdrop)
        CardOutline::paintBackdrop(painter, shown);
    m_bubble.composite(painter, CardOutline::bubbleCentre());
    CardOutline::paintLabel(painter, spec(), shown.label);
    CardOutline::paintCloseButton(painter, shown.close);
}

void BubbleCard::enterEvent(QEnterEvent*)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    setHovering(true);
}

void BubbleCard::leaveEvent(QEvent*)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    setHovering(false);
}

void BubbleCard::mousePressEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    const CardLayout::Point point = PlacementSpace::plainPoint(p);
    if (CardLayout::onCloseButton(point, width())) {
        // The close button takes the press only while it shows.
        m_closePressed = isHovering();
        if (!m_closePressed)
            event->ignore();
        return;
    }
    if (!CardLayout::onBubble(point, width())) {
        event->ignore();
        return;
    }
    m_pressing = true;
    pressed.emit(Phase::down);
}

void BubbleCard::mouseMoveEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPointF p = event->position();
    setCursor(CardLayout::onBubble(PlacementSpace::plainPoint(p), width()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_pressing)
        pressed.emit(Phase::dragged);
}

void BubbleCard::mouseReleaseEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_pressing) {
        m_pressing = false;
        pressed.emit(Phase::up);
        return;
    }
    if (m_closePressed) {
        m_closePressed = false;
        const QPointF p = event->position();
        if (CardLayout::onCloseButton(PlacementSpace::plainPoint(p), width()))
            close();
        return;
    }
    event->ignore();
}

void BubbleCard::contextMenuEvent(QContextMenuEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!CardLayout::onBubble({static_cast<double>(event->pos().x()), static_cast<double>(event->pos().y())}, width())) {
        event->ignore();
        return;
    }
    CardMenu::exec(menuItems(), event->globalPos());
}

void BubbleCard::showEvent(QShowEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    HudWindow::showEvent(event);
    // The water has moved on while the card was hidden: it shows whole, as it stands now.
    m_phase = m_time.wallTime2001();
    m_surface.markWhole();
    // Being shown paints the whole window.
    m_leftToPaint = m_surface.changes();
    updateClock();
}

void BubbleCard::hideEvent(QHideEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::hideEvent(event);
    updateClock();
}
