/*
 * Shows an icon under the pointer while it is carried and animates how the carry ends. begin()
 * renders the image and its shadow, then starts two frame callbacks: a short pop that changes the
 * scale, and a follow that writes the position and the opacity tween. Both finish a frame with
 * place(), which hands the canvas new bounds; the canvas calls back into paint() with whatever the
 * fields hold by then. removed() and returned() drop the follow first, so the pointer no longer
 * moves the icon, then run a last animation that hides the canvas.
 */
#include "app/effects/CarryWindow.h"

#include "app/raster/BoxBlur.h"
#include "app/time/TimeSource.h"
#include "core/effects/CarryMotion.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

CarryWindow::CarryWindow(TimeSource& time, FrameClock& frames, std::function<QPointF()> pointer,
                         std::function<PlacementSpace()> space, std::optional<EffectCanvas::Mode> mode)
    : m_time(time)
    , m_frames(frames)
    , m_pointer(std::move(pointer))
    , m_space(std::move(space))
    , m_canvas([this](QPainter& p) { paint(p, m_space().toQt(m_position), m_image, m_shadow, m_scale, opacity()); }, mode)
{
}

CarryWindow::~CarryWindow() = default;

QImage CarryWindow::shadowOf(const QImage& image)
{
    // Margins for the blur: the shadow's radius each side, at the image's two pixels per point.
    const int margin = static_cast<int>(2 * CarryMotion::kShadowRadius);
    QImage padded(image.width() + 2 * margin, image.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter p(&padded);
        p.setOpacity(CarryMotion::kShadowOpacity);
        p.drawImage(margin, margin, image);
        // The shadow keeps the icon's outline, not its colours.
        p.setOpacity(1);
        // SourceIn multiplies the black by the alpha already in each pixel, so the opacity applied
        // when the icon was drawn carries over into the shadow.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(padded.rect(), Qt::black);
    }
    // For a radius of 8 points the margin is 16 pixels and the integer division passes 5.
    BoxBlur::apply(padded, margin / 3, padded.rect());
    return padded;
}

void CarryWindow::paint(QPainter& painter, QPointF qtCentre, const QImage& image, const QImage& shadow, double scale,
                        double opacity)
{
    if (image.isNull() || !std::isfinite(qtCentre.x()) || !std::isfinite(qtCentre.y()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(qtCentre);
    painter.scale(scale, scale);
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    const double half = CarryMotion::kIconSize / 2;
    if (!shadow.isNull()) {
        const double pad = CarryMotion::kShadowRadius;
        // The padding matches the margin shadowOf() added, so the silhouette lines up with the
        // icon: 46 points and a radius of 8 give a 62-point square from -31 to 31, moved down by
        // the drop.
        painter.drawImage(QRectF(-half - pad, -half - pad + CarryMotion::kShadowDrop, 2 * (half + pad), 2 * (half + pad)),
                          shadow);
    }
    painter.drawImage(QRectF(-half, -half, 2 * half, 2 * half), image);
    painter.restore();
}

double CarryWindow::opacity() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double t = CarryMotion::progress(m_time.mediaTime() - m_opacityStart, m_opacityLength);
    return m_opacityFrom + (m_opacityTo - m_opacityFrom) * t;
}

QRect CarryWindow::bounds() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPointF c = m_space().toQt(m_position);
    // The shadow's drop is added on every side, which keeps the square centred on the icon. At
    // scale 1.15 the first term is 31 * 1.15 = 35.65 points.
    const double reach = (CarryMotion::kIconSize / 2 + CarryMotion::kShadowRadius) * std::abs(m_scale) + CarryMotion::kShadowDrop + 2;
    if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(reach))
        return {};
    return QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

void CarryWindow::place()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_canvas.setDrawn(bounds());
}

void CarryWindow::setIsOutside(std::function<bool(QPointF)> isOutside)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // An empty function is replaced, because the follow calls this each frame without a check and
    // calling an empty std::function throws.
    m_isOutside = isOutside ? std::move(isOutside) : [](QPointF) { return false; };
}

void CarryWindow::animate(double duration, std::function<void(double t)> step, std::function<void()> done)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double t0 = m_time.mediaTime();
    m_helpers.emplace_back();
    // A list iterator stays valid while other animations are added or removed, so the callback can
    // keep it to end its own subscription.
    const auto slot = std::prev(m_helpers.end());
    *slot = m_frames.subscribe([this, t0, duration, slot, step = std::move(step), done = std::move(done)](double now) {
        const double t = CarryMotion::progress(now - t0, duration);
        step(t);
        place();
        if (t >= 1) {
            // Copied to a local first: resetting the slot may destroy this callback together with
            // `done`.
            auto finish = done;
            slot->reset(); // the last use of this callback's captures
            if (finish)
                finish();
        }
    });
    CarryMotion::keepRecent(m_helpers);
}

void CarryWindow::begin(const QIcon& icon, QPointF at)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    const int px = static_cast<int>(CarryMotion::kImagePixels);
    m_image = icon.pixmap(QSize(px, px)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull()) {
        m_image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    }
    // A pixmap may carry a screen's pixel ratio; at 1, shadowOf() draws the image pixel for pixel
    // inside its margins.
    m_image.setDevicePixelRatio(1);
    m_shadow = shadowOf(m_image);
    m_outside = false;
    m_opacityFrom = m_opacityTo = 1;
    m_opacityLength = 0;
    m_scale = CarryMotion::kPopFrom;
    m_position = at;
    // bounds() reads the position and scale, so both are set before this. Covering the union of
    // the screens lets the icon travel without moving the window.
    m_canvas.show(EffectCanvas::screensUnion(), bounds());
    animate(CarryMotion::kPopSeconds, [this](double t) { m_scale = CarryMotion::popScale(t); }, nullptr);
    m_link = m_frames.subscribe([this](double now) {
        const QPointF m = m_pointer();
        // A pointer reading that is not finite leaves the icon at its last good position.
        if (std::isfinite(m.x()) && std::isfinite(m.y()))
            m_position = m;
        const bool outside = m_isOutside(m_position);
        if (outside != m_outside) {
            m_outside = outside;
            // Read before the other tween fields change, since opacity() is computed from them. If
            // the icon shows 0.8 when the answer flips, the new tween starts at 0.8 and there is
            // no jump.
            m_opacityFrom = opacity();
            m_opacityTo = CarryMotion::dimOpacity(outside);
            m_opacityStart = now;
            m_opacityLength = CarryMotion::kDimSeconds;
        }
        place();
    });
}

void CarryWindow::removed(QPointF at)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    if (std::isfinite(at.x()) && std::isfinite(at.y()))
        m_position = at;
    place();
    // The scale at the release, which may be partway through the pop, so the shrink starts from
    // the size on show.
    const double s0 = m_scale;
    m_opacityLength = 0;
    animate(
        CarryMotion::kRemoveSeconds,
        [this, s0](double t) {
            m_scale = CarryMotion::removedScale(s0, t);
            // With both ends equal, opacity() returns this value whatever its own progress is.
            m_opacityFrom = m_opacityTo = CarryMotion::removedOpacity(t);
        },
        [this] { m_canvas.hide(); });
}

// Takes no point: the icon fades at the position the follow last stored.
void CarryWindow::returned()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    const double s0 = m_scale;
    m_opacityLength = 0;
    animate(
        CarryMotion::kReturnSeconds,
        [this, s0](double t) {
            m_scale = CarryMotion::returnedScale(s0, t);
            m_opacityFrom = m_opacityTo = CarryMotion::returnedOpacity(t);
        },
        [this] { m_canvas.hide(); });
}
