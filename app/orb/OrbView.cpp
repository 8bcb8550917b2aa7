#include "app/orb/OrbView.h"

#include "app/orb/BubbleController.h"
#include "app/orb/OrbOutline.h"
#include "app/panels/Compositor.h"
#include "app/time/TimeSource.h"
#include "core/notifications/Bubble.h"
#include "core/orb/OrbGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

double distanceFromCentre(QPointF local)
{
    return std::hypot(local.x() - OrbGeometry::kCentre, local.y() - OrbGeometry::kCentre);
}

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

OrbView::OrbView(Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames, WaterBaker& baker,
                 OrbLayers::Art art, QWidget* parent)
    : QWidget(parent)
    , m_bubble(bubble)
    , m_ui(ui)
    , m_time(time)
    , m_frames(frames)
    , m_layers(ui.sim(), time, baker, std::move(art))
    , m_shrink(kSpringResponse, kSpringDamping, 1)
    , m_tipDelay(time.makeTimer(Timer::Precision::Coarse))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button time the hub's tooltip.
    setMouseTracking(true);
    resize(static_cast<int>(std::ceil(OrbGeometry::kSize)), static_cast<int>(std::ceil(OrbGeometry::kSize)));
    m_shrink.reset(1, time.mediaTime());
    m_tipDelay->onFire = [this] {
        m_tipShown = true;
        const QRectF hub(squareOrigin() + QPointF(OrbGeometry::kCentre - OrbGeometry::kHubRadiusPoints, OrbGeometry::kCentre - OrbGeometry::kHubRadiusPoints),
                         QSizeF(2 * OrbGeometry::kHubRadiusPoints, 2 * OrbGeometry::kHubRadiusPoints));
        QToolTip::showText(m_tipAt, hubTooltip(), this, hub.toAlignedRect());
    };
    m_layersChanged = m_layers.changed.connect([this] {
        m_restSprites.clear();
        m_wavesSprites.clear();
        m_restFrame = {};
        repaintOnNextTick();
        updateRestRepaint();
    });
    m_bubbleChanged = m_bubble.changed.connect([this] { rebuild(); });
    m_uiChanged = m_ui.changed.connect([this] { rebuild(); });
    rebuild();
}

OrbView::~OrbView()
{
    hideTooltip();
}

QString OrbView::hubTooltip()
{
    return QStringLiteral("Press and hold for a moment: a drop comes out. Let it go on an app to watch it.");
}

QString OrbView::tooltipAt(QPointF local)
{
    return distanceFromCentre(local) <= OrbGeometry::kHubRadiusPoints ? hubTooltip() : QString();
}

bool OrbView::isOnOrb(QPointF local)
{
    return distanceFromCentre(local) <= OrbGeometry::kCentre;
}

QPointF OrbView::squareOrigin() const
{
    return { (width() - OrbGeometry::kSize) / 2, (height() - OrbGeometry::kSize) / 2 };
}

void OrbView::rebuild()
{
    applyScene(OrbScene::from(m_bubble, m_ui));
}

void OrbView::applyScene(OrbScene scene)
{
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
        update();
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
            update();
        if (!pending || !m_ui.sim().timerIsBusy())
            m_repaintTicks.reset();
    });
}

bool OrbView::isTooltipPending() const
{
    return m_tipDelay->isActive();
}

void OrbView::followPointer(std::optional<QPointF> local, QPoint global)
{
    if (!local || tooltipAt(*local).isEmpty()) {
        hideTooltip();
        return;
    }
    m_tipAt = global;
    // As Qt times its own: the delay starts again while the pointer moves.
    if (!m_tipShown)
        m_tipDelay->start(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this) / 1000.0,
                          Timer::Repeat::Once);
}

void OrbView::hideTooltip()
{
    m_tipDelay->stop();
    if (m_tipShown) {
        m_tipShown = false;
        QToolTip::hideText();
    }
}

bool OrbView::isRestRepainting() const
{
    return m_restTicks.isActive();
}

void OrbView::updateRestRepaint()
{
    // Only what someone can see, and never while the screens sleep or are locked.
    const QWindow* window = this->window()->windowHandle();
    const bool exposed = isVisible() && window && window->isExposed();
    const bool wanted = m_layers.looping() && exposed && !m_ui.sim().isPaused();
    if (wanted && !m_restTicks.isActive())
        m_restTicks = m_frames.subscribe(
            [this](double) {
                showRestFrame();
                updateRestRepaint(); // stops once the window is no longer exposed
            },
            m_ui.sim().restInterval());
    else if (!wanted && m_restTicks.isActive())
        m_restTicks.reset();
}

void OrbView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const double scale = devicePixelRatioF();
    m_layers.setScale(scale > 0 ? scale : 1);
    updateRestRepaint();
}

void OrbView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    hideTooltip();
    updateRestRepaint();
}

void OrbView::paintEvent(QPaintEvent* event)
{
    // The first paint after the window is exposed starts the rest repaint.
    updateRestRepaint();
    QPainter painter(this);
    const double scale = std::max(1.0, painter.device()->devicePixelRatioF());
    const QRect area = event->rect();
    const double now = m_time.mediaTime();
    m_shownAt = now;
    if (const QImage* frame = restFrame(now, scale)) {
        painter.drawImage(QRectF(area), *frame, QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale));
    } else {
        paintBands(area, scale, now, [&](const QImage& band, int top, int rows) {
            painter.drawImage(QRectF(area.left(), top, area.width(), rows), band,
                              QRectF(0, 0, area.width() * scale, rows * scale));
        });
    }
    followFallbackShape(now);
}

void OrbView::showRestFrame()
{
    // A widget repaint waits for the X server once per frame, which at the rest rate costs
    // more than the orb's picture; the frame goes to the window itself where it can. The
    // shrink's frames stay with the repaint, which also keeps what Qt holds up to date. The
    // frame is sent with whatever the cards put on this same tick, in one write.
    const double now = m_time.mediaTime();
    if (!m_shrink.isSettled(now) || !m_presenter.isUsable()) {
        update();
        return;
    }
    // An X server that has not taken the last frame yet (frozen, or swamped) gets none
    // more: writing on would wait for it. The next rest frame tries again.
    const double scale = std::max(1.0, devicePixelRatioF());
    const auto frameBytes = static_cast<std::size_t>(std::ceil(width() * scale) * std::ceil(height() * scale) * 4);
    if (m_presenter.isBehind(frameBytes))
        return;
    m_shownAt = now;
    bool shown = true;
    if (const QImage* frame = restFrame(now, scale)) {
        shown = m_presenter.present(*frame, QPoint(0, 0), frame->height());
    } else {
        paintBands(rect(), scale, now, [&](const QImage& band, int top, int rows) {
            shown = shown
                && m_presenter.present(band, QPoint(0, static_cast<int>(std::lround(top * scale))),
                                       static_cast<int>(std::ceil(rows * scale)));
        });
    }
    if (!shown) {
        update();
        return;
    }
    followFallbackShape(now);
    m_presenter.flushSoon();
}

void OrbView::paintBands(QRect area, double scale, double now,
                         const std::function<void(const QImage& band, int top, int rows)>& put)
{
    // QPainter hands every fill of more than 95 spans to its thread pool, and a clip does not
    // bring the count down (turned images are counted before clipping); for a picture this
    // small the thread switches cost several times the drawing, most of the orb's processor
    // time at rest. So the orb is painted into an image lower than that, a band at a time.
    const int band = std::max(1, static_cast<int>(kPaintBandPixels / scale));
    const QSize pixels(static_cast<int>(std::ceil(area.width() * scale)), static_cast<int>(std::ceil(band * scale)));
    if (m_band.size() != pixels || m_band.devicePixelRatio() != scale) {
        m_band = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_band.setDevicePixelRatio(scale);
    }
    for (int top = area.top(); top <= area.bottom(); top += band) {
        m_band.fill(Qt::transparent);
        {
            QPainter p(&m_band);
            p.translate(-area.left(), -top);
            paintOrb(p, now);
        }
        put(m_band, top, std::min(band, area.bottom() - top + 1));
    }
}

void OrbView::setRestFrames(RestFrames frames)
{
    m_restFrames = frames;
    m_restSprites.clear();
    m_wavesSprites.clear();
    m_restFrame = {};
    update();
}

void OrbView::paintOrb(QPainter& painter, double now)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = painter.device()->devicePixelRatioF();
    drawGlassAndRim(scale);
    const QImage* sprite = restSprite(now, scale);
    painter.save();
    painter.translate(squareOrigin());
    const double s = m_shrink.value(now);
    painter.translate(OrbGeometry::kCentre, OrbGeometry::kCentre);
    painter.scale(s, s);
    painter.translate(-OrbGeometry::kCentre, -OrbGeometry::kCentre);
    if (sprite) {
        // Kept pictures lie in the view's pixels, drawn without the square's fraction of a
        // point of offset, which would resample them.
        if (const QImage* waves = wavesSprite(now, scale)) {
            painter.restore();
            painter.drawImage(QPointF(0, 0), *waves);
            painter.save();
            painter.translate(squareOrigin());
        } else {
            painter.drawImage(QPointF(0, 0), m_glass);
            m_layers.water().paintWaves(painter, now);
        }
        // The water's top is part of the kept picture.
        m_layers.water().paintSpecks(painter, now);
        painter.restore();
        painter.drawImage(QPointF(0, 0), *sprite);
        return;
    }
    painter.drawImage(QPointF(0, 0), m_glass);
    m_layers.paint(painter, now);
    painter.drawImage(QPointF(0, 0), m_rim);
    painter.restore();
}

const QImage* OrbView::restSprite(double now, double scale)
{
    // The loop repeats every 6 s after its lead, the hub rests and the orb is not shrunk:
    // what lies on the water is the same picture at the same loop frame every cycle. The
    // specks below turn at their own pace and are not periodic with it, so they are
    // still drawn each frame.
    if (m_restFrames != RestFrames::Composed || !m_layers.looping() || m_dropping || !m_shrink.isSettled(now)
        || !m_layers.isHubSettled(now))
        return nullptr;
    const double interval = m_ui.sim().restInterval();
    const double elapsed = now - m_layers.loopStart() - RestLoop::kLeadSeconds;
    const auto count = static_cast<std::size_t>(std::llround(RestLoop::kLoopSeconds / interval));
    const QSize pixels(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    if (elapsed < 0 || count == 0 || pixels.isEmpty()
        || static_cast<qsizetype>(count) * pixels.width() * pixels.height() * 4 > kMaxRestSpriteBytes)
        return nullptr;
    if (m_restSprites.size() != count || m_spritesLoopStart != m_layers.loopStart() || m_spritesScale != scale) {
        m_restSprites.assign(count, QImage());
        m_spritesLoopStart = m_layers.loopStart();
        m_spritesScale = scale;
    }
    const auto index = static_cast<std::size_t>(std::llround(elapsed / interval)) % count;
    m_shownAt = m_layers.loopStart() + RestLoop::kLeadSeconds + static_cast<double>(index) * interval;
    QImage& sprite = m_restSprites[index];
    if (sprite.isNull()) {
        sprite = clearFrame(scale);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(squareOrigin());
        // Source-over is associative: the top drawn under what lies on the water here
        // shows as when it is drawn over the specks first.
        m_layers.water().paintTop(p);
        m_layers.paintAbove(p, m_layers.loopStart() + RestLoop::kLeadSeconds + static_cast<double>(index) * interval);
        p.drawImage(QPointF(0, 0), m_rim);
        ++m_restFramesComposed;
    }
    return &sprite;
}

const QImage* OrbView::restFrame(double now, double scale)
{
    // The kept pictures include the glass and the rim.
    drawGlassAndRim(scale);
    const QImage* above = restSprite(now, scale);
    const QImage* waves = above ? wavesSprite(now, scale) : nullptr;
    if (!waves)
        return nullptr;
    // The frame starts as a copy of the kept waves, which lie below everything: a copy
    // and not a blend, in one picture and not in bands, as nothing here is drawn with
    // fills that QPainter would hand to its threads.
    if (m_restFrame.size() != waves->size() || m_restFrame.devicePixelRatio() != scale) {
        m_restFrame = QImage(waves->size(), QImage::Format_ARGB32_Premultiplied);
        m_restFrame.setDevicePixelRatio(scale);
    }
    std::memcpy(m_restFrame.bits(), waves->constBits(), static_cast<std::size_t>(waves->sizeInBytes()));
    QPainter p(&m_restFrame);
    p.translate(squareOrigin());
    m_layers.water().paintSpecks(p, now);
    p.resetTransform();
    p.drawImage(QPointF(0, 0), *above);
    return &m_restFrame;
}

const QImage* OrbView::wavesSprite(double now, double scale)
{
    const WaterStack& water = m_layers.water();
    const auto index = water.wavesIndex(now);
    const std::size_t count = water.wavesCount();
    const QSize pixels(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    if (!index || static_cast<qsizetype>(count) * pixels.width() * pixels.height() * 4 > kMaxRestSpriteBytes)
        return nullptr;
    if (m_wavesSprites.size() != count || !(m_wavesKey == water.wavesKey())) {
        m_wavesSprites.assign(count, QImage());
        m_wavesKey = water.wavesKey();
    }
    QImage& sprite = m_wavesSprites[*index];
    if (sprite.isNull()) {
        sprite = clearFrame(scale);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(squareOrigin());
        p.drawImage(QPointF(0, 0), m_glass);
        water.paintWaves(p, now);
        ++m_restWavesComposed;
    }
    return &sprite;
}

QImage OrbView::clearFrame(double scale) const
{
    QImage image(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

void OrbView::drawGlassAndRim(double scale)
{
    // Drawn once per scale and compositor: neither changes, and their soft fills would
    // cost every frame. The kept pictures hold the glass, so they go with it.
    const bool overBackdrop = !Compositor::isActiveAsSeen();
    if (!m_glass.isNull() && m_glass.devicePixelRatio() == scale && m_glassOverBackdrop == overBackdrop)
        return;
    if (m_glassOverBackdrop != overBackdrop) {
        m_restSprites.clear();
        m_wavesSprites.clear();
    }
    m_glassOverBackdrop = overBackdrop;
    m_glass = OrbOutline::glassImage(scale, overBackdrop);
    m_rim = OrbOutline::rimImage(scale);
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
    hideTooltip();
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
    m_ui.orbPressChanged(local);
}

void OrbView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressStart) {
        if (event->buttons() == Qt::NoButton)
            followPointer(event->position() - squareOrigin(), event->globalPosition().toPoint());
        return;
    }
    m_ui.orbPressChanged(*m_pressStart);
    event->accept();
}

void OrbView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressStart)
        return;
    const QPointF start = *m_pressStart;
    m_pressStart.reset();
    m_ui.orbPressEnded(start);
    event->accept();
}

void OrbView::wheelEvent(QWheelEvent* event)
{
    m_ui.scroll(scrollOf(*event, squareOrigin()));
    event->accept();
}

void OrbView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    followPointer(event->position() - squareOrigin(), event->globalPosition().toPoint());
    m_ui.sim().hovering = true;
}

void OrbView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    followPointer(std::nullopt, {});
    m_ui.sim().hovering = false;
}

bool OrbView::event(QEvent* event)
{
    // Qt asks only where a window of ours is active (never here); the view shows its own.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}
