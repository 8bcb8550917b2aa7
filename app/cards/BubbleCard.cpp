#include "app/cards/BubbleCard.h"

#include "app/cards/CardFont.h"
#include "app/cards/PaintedButtons.h"
#include "app/cards/CardSymbol.h"
#include "app/cards/WaterCanvas.h"
#include "app/effects/RowBands.h"
#include "app/layers/Easing.h"
#include "app/panels/PlacementSpace.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/panels/QueuedQuit.h"
#include "app/panels/WindowShape.h"
#include "app/view/MenuText.h"
#include "core/cards/CardLayout.h"
#include "core/widgets/WidgetStore.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kCloseSeconds = 0.18;
constexpr double kLabelSeconds = 0.2;
constexpr double kSpringResponse = 0.28;
constexpr double kSpringDamping = 0.8;
constexpr double kLabelTop = BubbleCard::kBubbleTop + 64;
constexpr double kLabelWidth = 92;
constexpr double kCloseSide = 18;

// A tween's shown value: eased toward 1 while showing, eased back toward 0 while hiding.
double shownProgress(double progress, bool showing)
{
    return showing ? eased(Timing::EaseOut, progress) : 1 - eased(Timing::EaseOut, 1 - progress);
}

QFont labelFont(QFont::Weight weight)
{
    return cardFont(11, weight);
}

QString singleLine(const std::string& text)
{
    // Only what fits on one line is ever drawn; a 100 kB detail need not be shaped whole.
    QString s = QString::fromStdString(text.substr(0, 512));
    for (QChar& c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return s;
}

} // namespace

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
    , m_scaleMotion(kSpringResponse, kSpringDamping, 1.0)
{
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    setInputRegion(hitRegion());
    updateShape();
    m_faceTimer->onFire = [this] { refreshFace(); };
    m_faceTimer->start(1.0);
    // Told to screen readers where it is drawn fully shown; pressing it works unhovered too.
    PaintedButtons::describe(*this, {{[] { return QStringLiteral("Close"); },
                                      [] { return closeButton(1).bounds().toAlignedRect(); },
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
    if (m_label > 0 || m_hovering) {
        markStale(rect());
    } else {
        m_bubbleChanged = true;
        updateClock();
    }
    // A label on show may have new words.
    if (m_label > 0)
        updateShape();
}

void BubbleCard::markStale(const QRect& area)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_stale |= area;
    updateClock();
}

void BubbleCard::setHovering(bool hovering)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        m_store.hold(m_widget.id);
    else
        m_store.release(m_widget.id, m_time.wallTime());
    if (!hovering)
        setCursor(Qt::ArrowCursor);
    const double now = m_time.mediaTime();
    const double shown = hovering ? 1.0 : 0.0;
    m_scaleMotion.retarget(hovering ? kHoverScale : 1.0, now);
    // A reversal mid-way takes only the part of the time it has come.
    const auto toward = [&](ValueTween& motion, double seconds) {
        motion.animateTo(shown, seconds * std::fabs(shown - motion.value(now)), Timing::Linear, now);
    };
    toward(m_closeMotion, kCloseSeconds);
    toward(m_labelMotion, kLabelSeconds);
    setInputRegion(hitRegion());
    updateShape();
    updateClock();
}

QRegion BubbleCard::hitRegion() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The circles grown by a pixel so their antialiased rims still take clicks.
    const auto circle = [](double cx, double cy, double r) {
        return QRegion(static_cast<int>(std::floor(cx - r)), static_cast<int>(std::floor(cy - r)),
                       static_cast<int>(std::ceil(2 * r)) + 1, static_cast<int>(std::ceil(2 * r)) + 1,
                       QRegion::Ellipse);
    };
    QRegion region = circle(kWidth / 2.0, 39, 32.5);
    if (m_hovering)
        region += circle(kWidth / 2.0 + 29, 10, 13);
    return region;
}

QRegion BubbleCard::shapeRegion() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Each part's whole pixels as drawn: without a compositor they are drawn over the opaque
    // backdrop, which reaches past them, so every pixel kept is opaque.
    const auto disc = [](const Circle& circle) {
        QPainterPath path;
        path.addEllipse(circle.bounds());
        return WindowShape::regionFromPath(path);
    };
    QRegion region = disc({bubbleCentre(), kDiameter * m_scale / 2});
    const double close = shownProgress(m_close, m_hovering);
    if (close > 0)
        region += disc(closeButton(close));
    const double label = shownProgress(m_label, m_hovering);
    if (label > 0) {
        const BubbleSpec& face = spec();
        const std::string texts = face.line1 + '\n' + face.line2;
        if (texts != m_labelShapeTexts || m_labelShape.isEmpty()) {
            // The letters as drawn fully shown, every pixel they touch.
            QImage letters(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
            letters.fill(Qt::transparent);
            {
                QPainter p(&letters);
                p.setRenderHint(QPainter::Antialiasing);
                paintLabel(p, 1);
            }
            m_labelShape = WindowShape::regionFromAlpha(letters, 1);
            m_labelShapeTexts = texts;
        }
        // Where they are on their way in or out, to the nearest pixel.
        region += m_labelShape.translated(0, static_cast<int>(std::lround(labelTop(label) - kLabelTop)));
    }
    return region;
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

std::vector<BubbleCard::MenuItem> BubbleCard::menuItems()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<MenuItem> items;
    items.push_back({QStringLiteral("Close"), [this] { close(); }});
    if (m_widget.app) {
        const std::string app = *m_widget.app;
        items.push_back({QStringLiteral("Close everything from ") + QString::fromStdString(app),
                         [this, app] { (void)m_store.apply(Command::clear(app), m_time.wallTime()); }});
    }
    items.push_back({QString(), nullptr});
    items.push_back({QStringLiteral("Close all"),
                     [this] { (void)m_store.apply(Command::clear(), m_time.wallTime()); }});
    items.push_back({QStringLiteral("Quit Sorvane"), [this] {
                         if (m_quit)
                             m_quit();
                         else
                             queueQuit();
                     }});
    return items;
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
    return m_covered && !m_hovering && m_scale == 1.0 && m_close == 0 && m_label == 0;
}

bool BubbleCard::isSettling() const
{
    return m_scale != (m_hovering ? kHoverScale : 1.0) || m_close != (m_hovering ? 1.0 : 0.0)
        || m_label != (m_hovering ? 1.0 : 0.0);
}

bool BubbleCard::hasUnshownChanges() const
{
    return !m_stale.isEmpty() || m_bubbleChanged || !m_unshown.isEmpty();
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
    const double scale = m_scaleMotion.value(mediaTime);
    const double close = m_closeMotion.value(mediaTime);
    const double label = m_labelMotion.value(mediaTime);
    const bool settling = scale != m_scale || close != m_close || label != m_label;
    m_scale = scale;
    m_close = close;
    m_label = label;
    m_phase = m_time.wallTime2001();
    m_bubbleChanged = false;

    if (followCompositor())
        m_stale = rect();
    if (settling) {
        // Only the hover animations change the shape; the water alone leaves it.
        m_stale = rect();
        updateShape();
    }
    bool shownDirectly = false;
    if (!m_stale.isEmpty()) {
        // The paint takes up whatever the bubble changed too.
        update(m_stale);
        m_stale = QRect();
    } else if (isVisible() && !isHidden()) {
        showBubbleChanges();
        shownDirectly = true;
    }
    updateClock();
    if (shownDirectly)
        skipStillTicks(mediaTime);
}

QPointF BubbleCard::bubbleCentre() const
{
    return {kWidth / 2.0, kBubbleTop + kDiameter / 2};
}

void BubbleCard::showBubbleChanges()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The water moves a fraction of a pixel per tick: the bubble draws it again once it has
    // moved a visible step, and only across the rows where it did. The picture's ratio is the
    // window's as last painted (a new one repaints the whole window), and asking the window
    // for it each frame costs more than most frames.
    const double ratio = m_picture.isNull() ? std::max(1.0, devicePixelRatioF()) : m_picture.devicePixelRatio();
    if (!m_bubble.prepare(ratio, m_phase, m_scale))
        return;
    const QRegion changed = (m_unshown + m_bubble.takeChanged(bubbleCentre())).intersected(m_picture.rect());
    m_unshown = QRegion();
    if (changed.isEmpty())
        return;
    if (canPresent(ratio)) {
        for (const QRect& rows : changed)
            renderRows(QRect(0, rows.top(), m_picture.width(), rows.height()));
        bool shown = true;
        for (const QRect& area : changed)
            shown = shown && m_presenter.present(m_picture.copy(area), area.topLeft(), area.height());
        if (shown) {
            // The other cards of this frame go in the same write.
            m_presenter.flushSoon();
            m_windowBehind = true;
            return;
        }
    }
    const QRect logical = QRectF(changed.boundingRect().topLeft() / ratio, changed.boundingRect().size() / ratio)
                              .toAlignedRect();
    update(logical.intersected(rect()));
}

bool BubbleCard::canPresent(double ratio)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Rows go straight to the window only over a picture Qt has already shown whole.
    const QWindow* window = windowHandle();
    return m_pictureWhole && m_picture.devicePixelRatio() == ratio && window && window->isExposed()
        && m_presenter.isUsable();
}

void BubbleCard::paintEvent(QPaintEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_paints;
    // Drawn into the card's own picture a band of rows at a time, so QPainter never hands a
    // fill to its thread pool (a card is small enough that the thread switches cost more than
    // the drawing), and only across the rows that changed; the window gets those rows copied.
    const double ratio = std::max(1.0, devicePixelRatioF());
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_pictureWhole = false;
    }
    if (followCompositor()) {
        m_pictureWhole = false;
        // The rest of the window shows the other picture.
        update();
    }
    const QRect area = event->rect().intersected(rect());
    const QRect rows = QRectF(0, area.top() * ratio, pixels.width(), area.height() * ratio).toAlignedRect()
                           .intersected(m_picture.rect());
    if (m_bubble.prepare(ratio, m_phase, m_scale))
        renderRows(rows);
    else
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            std::memset(m_picture.scanLine(y), 0, static_cast<std::size_t>(m_picture.bytesPerLine()));
    // What the bubble changed outside these rows is left to the next frame.
    m_unshown = (m_unshown + m_bubble.takeChanged(bubbleCentre())).subtracted(rows);
    if (!m_unshown.isEmpty())
        updateClock();
    if (area.contains(rect())) {
        m_pictureWhole = true;
        m_windowBehind = false;
    }

    QPainter painter(this);
    RowBands::copy(painter, m_picture, area);
}

void BubbleCard::renderRows(const QRect& rows)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        std::memset(m_picture.scanLine(y), 0, static_cast<std::size_t>(m_picture.bytesPerLine()));
    RowBands::paint(m_picture, rows, [&](QPainter& band) { renderPrepared(band, m_overBackdrop); });
}

void BubbleCard::render(QPainter& painter, double phase)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_bubble.prepare(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, phase, m_scale))
        renderPrepared(painter, OpaqueBackdrop::isWanted());
}

void BubbleCard::renderPrepared(QPainter& painter, bool overBackdrop)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (overBackdrop)
        paintBackdrop(painter);
    m_bubble.composite(painter, QPointF(kWidth / 2.0, kBubbleTop + kDiameter / 2));
    paintLabel(painter, shownProgress(m_label, m_hovering));
    paintCloseButton(painter);
}

BubbleCard::Circle BubbleCard::closeButton(double shown)
{
    // The button's frame sits in the bubble frame's top-right corner, then moves out, growing
    // from 0.4 of its size.
    const double offset = 4 + 8 * shown;
    return {{kWidth / 2.0 + kDiameter / 2 - kCloseSide / 2 + offset, kBubbleTop + kCloseSide / 2 - offset},
            kCloseSide / 2 * (0.4 + 0.6 * shown)};
}

double BubbleCard::labelTop(double shown)
{
    // The label rises 3 points into place as it shows.
    return kLabelTop - 3 * (1 - shown);
}

QRectF BubbleCard::labelBounds(double shown)
{
    // Its two lines, one of each font.
    return {(kWidth - kLabelWidth) / 2, labelTop(shown), kLabelWidth,
            QFontMetricsF(labelFont(QFont::DemiBold)).height() + QFontMetricsF(labelFont(QFont::Normal)).height()};
}

bool BubbleCard::followCompositor()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const bool wanted = OpaqueBackdrop::isWanted();
    if (wanted == m_overBackdrop)
        return false;
    m_overBackdrop = wanted;
    return true;
}

void BubbleCard::paintBackdrop(QPainter& painter) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    OpaqueBackdrop::paintEllipse(painter, Circle{bubbleCentre(), kDiameter * m_scale / 2}.bounds());
    const double close = shownProgress(m_close, m_hovering);
    if (close > 0)
        OpaqueBackdrop::paintEllipse(painter, closeButton(close).bounds());
    const double label = shownProgress(m_label, m_hovering);
    if (label > 0)
        OpaqueBackdrop::paintRect(painter, labelBounds(label));
}

void BubbleCard::paintCloseButton(QPainter& painter) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double t = shownProgress(m_close, m_hovering);
    if (t <= 0)
        return;
    const auto [centre, r] = closeButton(t);
    const double scale = 0.4 + 0.6 * t;

    painter.save();
    painter.setOpacity(t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(236, 242, 250, 235));
    painter.drawEllipse(centre, r, r);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9F), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, r - 0.5, r - 0.5);
    // The cross, about 8 points of heavy type.
    const double arm = 2.6 * scale;
    QPen cross(WaterBubble::kInk, 1.7 * scale);
    cross.setCapStyle(Qt::RoundCap);
    painter.setPen(cross);
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    painter.restore();
}

void BubbleCard::paintLabel(QPainter& painter, double shown) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double t = shown;
    if (t <= 0)
        return;
    const BubbleSpec& face = spec();
    const QFont first = labelFont(QFont::DemiBold);
    const QFont second = labelFont(QFont::Normal);
    const QFontMetricsF m1(first);
    const QFontMetricsF m2(second);
    const double left = (kWidth - kLabelWidth) / 2;
    const double top = labelTop(t);

    painter.save();
    painter.setOpacity(t);
    painter.setFont(first);
    painter.setPen(QColor(51, 64, 79));
    painter.drawText(QRectF(left, top, kLabelWidth, m1.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                     m1.elidedText(singleLine(face.line1), Qt::ElideRight, kLabelWidth));
    painter.setFont(second);
    painter.setPen(QColor(91, 101, 115));
    painter.drawText(QRectF(left, top + m1.height(), kLabelWidth, m2.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                     m2.elidedText(singleLine(face.line2), Qt::ElideRight, kLabelWidth));
    painter.restore();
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
        m_closePressed = m_hovering;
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
    QMenu menu;
    for (MenuItem& item : menuItems()) {
        if (item.title.isEmpty())
            menu.addSeparator();
        else
            menu.addAction(MenuText::escaped(item.title), std::move(item.run));
    }
    menu.exec(event->globalPos());
}

void BubbleCard::showEvent(QShowEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    HudWindow::showEvent(event);
    // Being shown paints the whole card anyway.
    m_stale = QRect();
    m_phase = m_time.wallTime2001();
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    updateClock();
}

void BubbleCard::hideEvent(QHideEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::hideEvent(event);
    m_pictureWhole = false;
    updateClock();
}

bool BubbleCard::eventFilter(QObject* watched, QEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // An expose shows what Qt last painted, which rows put straight on the window have since
    // overtaken: the whole card is painted again from its picture.
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_windowBehind) {
        m_windowBehind = false;
        update();
    }
    return HudWindow::eventFilter(watched, event);
}
