#include "app/orb/OrbView.h"

#include "app/orb/BubbleController.h"
#include "app/orb/OrbOutline.h"
#include "app/time/TimeSource.h"
#include "core/notifications/Bubble.h"
#include "core/orb/OrbGeometry.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The wheel as the orb controller reads it: lines for a wheel (notches), points for a
// trackpad, at a point of the orb's square with the bottom-left origin.
BubbleController::Scroll scrollOf(const QWheelEvent& event, QPointF squareOrigin)
{
    BubbleController::Scroll scroll;
    scroll.precise = !event.pixelDelta().isNull();
    scroll.delta = scroll.precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;
    scroll.inverted = event.inverted();
    const QPointF local = event.position() - squareOrigin;
    scroll.location = QPointF(local.x(), OrbGeometry::kSize - local.y());
    return scroll;
}

} // namespace

OrbView::OrbView(Bubble& bubble, BubbleController& controller, TimeSource& time, FrameClock& frames,
                 WaterBaker& baker, OrbLayers::Art art, QWidget* parent)
    : QWidget(parent)
    , m_bubble(bubble)
    , m_controller(controller)
    , m_time(time)
    , m_frames(frames)
    , m_layers(controller.sim(), time, baker, std::move(art))
    , m_shrink(kSpringResponse, kSpringDamping, 1)
    , m_tooltip(*this, time)
    , m_surface(*this, [this](QImage& picture, const QRegion&) { drawPicture(picture); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button time the hub's tooltip.
    setMouseTracking(true);
    resize(static_cast<int>(std::ceil(OrbGeometry::kSize)), static_cast<int>(std::ceil(OrbGeometry::kSize)));
    m_shrink.reset(1, time.mediaTime());
    m_layersChanged = m_layers.changed.connect([this] {
        m_sprites.clear();
        repaintOnNextTick();
        updateRestRepaint();
    });
    m_bubbleChanged = m_bubble.changed.connect([this] { rebuild(); });
    m_controllerChanged = m_controller.changed.connect([this] { rebuild(); });
    rebuild();
}

OrbView::~OrbView() = default;

bool OrbView::isOnOrb(QPointF local)
{
    return std::hypot(local.x() - OrbGeometry::kCentre, local.y() - OrbGeometry::kCentre) <= OrbGeometry::kCentre;
}

QPointF OrbView::squareOrigin() const
{
    return { (width() - OrbGeometry::kSize) / 2, (height() - OrbGeometry::kSize) / 2 };
}

void OrbView::rebuild()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    applyScene(OrbScene::from(m_bubble, m_controller));
}

void OrbView::applyScene(OrbScene scene)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (scene.dropping != m_dropping) {
        m_dropping = scene.dropping;
        m_shrink.retarget(m_dropping ? kShrink : 1, m_time.mediaTime());
        followShrink();
    }
    m_layers.setScene(std::move(scene));
}

void OrbView::followShrink()
{
    if (m_shrinkFrames.isActive())
        return;
    m_shrinkFrames = m_frames.subscribe([this](double now) {
        showFrame();
        if (m_shrink.isSettled(now))
            m_shrinkFrames.reset();
    });
}

void OrbView::repaintOnNextTick()
{
    m_repaintPending = true;
    // While the orb moves the subscription stays (the simulation steps on this clock too,
    // so the orb paints in the tick of its step) and goes after a quiet tick; a calm orb
    // lets go at once, so its rest-rate steps cost one tick each and not two.
    if (m_repaintTicks.isActive())
        return;
    m_repaintTicks = m_frames.subscribe([this](double) {
        const bool pending = std::exchange(m_repaintPending, false);
        if (pending)
            showFrame();
        if (!pending || !m_controller.sim().timerIsBusy())
            m_repaintTicks.reset();
    });
}

bool OrbView::isRestRepainting() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_restTicks.isActive();
}

void OrbView::updateRestRepaint()
{
    // Only what someone can see, and never while the screens sleep or are locked.
    const QWindow* window = this->window()->windowHandle();
    const bool exposed = isVisible() && window && window->isExposed();
    const bool wanted = m_layers.looping() && exposed && !m_controller.sim().isPaused();
    if (wanted && !m_restTicks.isActive())
        m_restTicks = m_frames.subscribe(
            [this](double) {
                showFrame();
                updateRestRepaint(); // stops once the window is no longer exposed
            },
            m_controller.sim().restInterval());
    else if (!wanted && m_restTicks.isActive())
        m_restTicks.reset();
}

void OrbView::showEvent(QShowEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::showEvent(event);
    const double scale = devicePixelRatioF();
    m_layers.setScale(scale > 0 ? scale : 1);
    updateRestRepaint();
}

void OrbView::hideEvent(QHideEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::hideEvent(event);
    m_tooltip.hide();
    updateRestRepaint();
}

void OrbView::paintEvent(QPaintEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The first paint after the window is exposed starts the rest repaint.
    updateRestRepaint();
    // A paint shows the orb as it is now, not as the last frame left it.
    m_surface.markChanged(event->rect());
    m_surface.paint(*event);
}

void OrbView::showFrame()
{
    // The orb's whole picture changes with any frame; one of a server still busy with the
    // last is dropped, and the next tick's frame replaces it.
    m_surface.markWhole();
    (void)m_surface.show();
}

void OrbView::drawPicture(QImage& picture)
{
    const double now = m_time.mediaTime();
    const double scale = picture.devicePixelRatio();
    m_shownAt = now;
    // At rest: a copy, the specks and one blend, from the kept pictures.
    if (!spritesHold(now)
        || !m_sprites.compose(picture, now, spriteFrame(scale), m_controller.sim().restInterval(), m_shownAt)) {
        picture.fill(Qt::transparent);
        m_sprites.followGlass(scale);
        const OrbRestSprites::Frame frame = spriteFrame(scale);
        const double interval = m_controller.sim().restInterval();
        if (const QImage* sprite = spritesHold(now) ? m_sprites.above(now, frame, interval, m_shownAt) : nullptr)
            drawKept(picture, now, frame, *sprite);
        else
            drawLive(picture, now);
    }
    followFallbackShape(now);
}

void OrbView::placeOrb(QPainter& painter, double now) const
{
    painter.translate(squareOrigin());
    const double s = m_shrink.value(now);
    painter.translate(OrbGeometry::kCentre, OrbGeometry::kCentre);
    painter.scale(s, s);
    painter.translate(-OrbGeometry::kCentre, -OrbGeometry::kCentre);
}

QRect OrbView::orbRows(const QImage& picture, double now) const
{
    QTransform toPixels;
    toPixels.scale(picture.devicePixelRatio(), picture.devicePixelRatio());
    const double s = m_shrink.value(now);
    const QPointF middle = squareOrigin() + QPointF(OrbGeometry::kCentre, OrbGeometry::kCentre);
    const QRectF square(middle - QPointF(OrbGeometry::kCentre, OrbGeometry::kCentre) * s,
                        QSizeF(OrbGeometry::kSize, OrbGeometry::kSize) * s);
    const QRect pixels = toPixels.mapRect(square).toAlignedRect().adjusted(0, -1, 0, 1);
    return QRect(0, pixels.top(), picture.width(), pixels.height()).intersected(picture.rect());
}

void OrbView::drawLive(QImage& picture, double now)
{
    // What covers the whole orb (the glass, the waves, the water's top, the rim) goes in
    // bands over the orb's rows: turned images count their spans before clipping, so
    // painted whole those fills would go to QPainter's thread pool. What lies on the water
    // is small and painted once over the whole picture, each pixel still drawn in the
    // same order; the few taller pieces band themselves (OrbLayers).
    const QRect rows = orbRows(picture, now);
    m_bands.paint(picture, rows, kPaintBandPixels, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        placeOrb(painter, now);
        painter.drawImage(QPointF(0, 0), m_sprites.glass());
        m_layers.paintWater(painter, now);
    });
    bool rimDrawn = false;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        placeOrb(painter, now);
        m_layers.paintAbove(painter, now);
        // Only moved, neither scaled nor filtered nor softened at its edges (they are
        // clear), a picture is blended row by row at the nearest pixel, not filled in
        // spans: at one pixel a point and while the orb is not shrunk the rim needs no
        // bands. Softened, it went to the pool.
        if (painter.deviceTransform().type() <= QTransform::TxTranslate
            && !painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawImage(QPointF(0, 0), m_sprites.rim());
            rimDrawn = true;
        }
    }
    if (!rimDrawn)
        m_bands.paint(picture, rows, kPaintBandPixels, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            placeOrb(painter, now);
            painter.drawImage(QPointF(0, 0), m_sprites.rim());
        });
}

void OrbView::drawKept(QImage& picture, double now, const OrbRestSprites::Frame& frame, const QImage& above)
{
    m_bands.paint(picture, picture.rect(), kPaintBandPixels, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.save();
        placeOrb(painter, now);
        // Kept pictures lie in the view's pixels, drawn without the square's fraction of a
        // point of offset, which would resample them.
        if (const QImage* waves = m_sprites.waves(now, frame)) {
            painter.restore();
            painter.drawImage(QPointF(0, 0), *waves);
            painter.save();
            painter.translate(squareOrigin());
        } else {
            painter.drawImage(QPointF(0, 0), m_sprites.glass());
            m_layers.water().paintWaves(painter, now);
        }
        // The water's top is part of the kept picture.
        m_layers.water().paintSpecks(painter, now);
        painter.restore();
        painter.drawImage(QPointF(0, 0), above);
    });
}

OrbRestSprites::Frame OrbView::spriteFrame(double scale) const
{
    return { QSize(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale))), scale,
             squareOrigin() };
}

bool OrbView::spritesHold(double now) const
{
    return m_restFrames == RestFrames::Composed && !m_dropping && m_shrink.isSettled(now);
}

void OrbView::setRestFrames(RestFrames frames)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_restFrames = frames;
    m_sprites.clear();
    showFrame();
}

void OrbView::followFallbackShape(double now)
{
    // The badges as drawn: at the rest frame's time where one was shown.
    const QTransform toView = OrbOutline::shrinking(m_shrink.value(now))
        * QTransform::fromTranslate(squareOrigin().x(), squareOrigin().y());
    OrbOutline::followFallbackMask(*this, toView, m_layers, m_shownAt);
}

void OrbView::mousePressEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_tooltip.hide();
    const QPointF local = event->position() - squareOrigin();
    if (!isOnOrb(local)) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier))) {
        menuRequested.emit();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressStart = local;
    m_controller.orbPressChanged(local);
}

void OrbView::mouseMoveEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_pressStart) {
        if (event->buttons() == Qt::NoButton)
            m_tooltip.follow(event->position() - squareOrigin(), event->globalPosition().toPoint(), squareOrigin());
        return;
    }
    m_controller.orbPressChanged(*m_pressStart);
    event->accept();
}

void OrbView::mouseReleaseEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (event->button() != Qt::LeftButton || !m_pressStart)
        return;
    const QPointF start = *m_pressStart;
    m_pressStart.reset();
    m_controller.orbPressEnded(start);
    event->accept();
}

void OrbView::wheelEvent(QWheelEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_controller.scroll(scrollOf(*event, squareOrigin()));
    event->accept();
}

void OrbView::enterEvent(QEnterEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::enterEvent(event);
    m_tooltip.follow(event->position() - squareOrigin(), event->globalPosition().toPoint(), squareOrigin());
    m_controller.sim().hovering = true;
}

void OrbView::leaveEvent(QEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWidget::leaveEvent(event);
    m_tooltip.follow(std::nullopt, {}, squareOrigin());
    m_controller.sim().hovering = false;
}

bool OrbView::event(QEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Qt asks only where a window of ours is active (never here); the view shows its own.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}
