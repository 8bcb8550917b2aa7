/*
 * Builds a rest frame from pictures composed once and then reused. compose() refreshes the glass
 * and rim first, because the loop pictures bake them in, then takes the picture above the specks
 * and the one below, and paints the specks between them. Both sets fill lazily: a null image marks
 * a frame not composed yet, and a changed key empties the whole set.
 */
#include "app/orb/OrbRestSprites.h"

#include "app/orb/OrbLayers.h"
#include "app/orb/OrbOutline.h"
#include "app/panels/Compositor.h"
#include "core/orb/RestLoop.h"

#include <QPainter>

#include <cmath>
#include <cstring>

OrbRestSprites::OrbRestSprites(OrbLayers& layers)
    : m_layers(layers)
{
}

void OrbRestSprites::followGlass(double scale)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The kept pictures hold the glass, so they go with it.
    const bool overBackdrop = !Compositor::isActiveAsSeen();
    if (!m_glass.isNull() && m_glass.devicePixelRatio() == scale && m_glassOverBackdrop == overBackdrop)
        return;
    // Needs the flag of the last drawing, so it runs before the flag is overwritten below.
    if (m_glassOverBackdrop != overBackdrop)
        clear();
    m_glassOverBackdrop = overBackdrop;
    m_glass = OrbOutline::glassImage(scale, overBackdrop);
    m_rim = OrbOutline::rimImage(scale);
}

void OrbRestSprites::clear()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_above.clear();
    m_waves.clear();
}

QImage OrbRestSprites::clearPicture(const Frame& frame)
{
    QImage image(frame.pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(frame.scale);
    image.fill(Qt::transparent);
    return image;
}

const QImage* OrbRestSprites::above(double now, const Frame& frame, double interval, double& shownAt)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_layers.looping() || !m_layers.isHubSettled(now))
        return nullptr;
    const double elapsed = now - m_layers.loopStart() - RestLoop::kLeadSeconds;
    // A 6-second loop at an interval of 1/12 s gives 72 frames. An interval above 12 s rounds to 0
    // frames, which is refused below, before the count serves as a divisor.
    const auto count = static_cast<std::size_t>(std::llround(RestLoop::kLoopSeconds / interval));
    const QSize pixels = frame.pixels;
    // Each pixel takes 4 bytes, so 72 frames fit up to 87381 pixels each, about 295 by 295. The
    // cast comes first to keep the product out of int arithmetic.
    if (elapsed < 0 || count == 0 || pixels.isEmpty()
        || static_cast<qsizetype>(count) * pixels.width() * pixels.height() * 4 > kMaxBytes)
        return nullptr;
    if (m_above.size() != count || m_aboveLoopStart != m_layers.loopStart() || m_aboveScale != frame.scale) {
        m_above.assign(count, QImage());
        m_aboveLoopStart = m_layers.loopStart();
        m_aboveScale = frame.scale;
    }
    // Rounds to the nearest frame and wraps: at 1/12 s, 7.02 s gives 84, so frame 12, while 5.98 s
    // gives 72, so frame 0 of the next cycle.
    const auto index = static_cast<std::size_t>(std::llround(elapsed / interval)) % count;
    // The frame's time within the first cycle, not `now`, so the picture does not depend on the
    // cycle in which it is composed.
    const double at = m_layers.loopStart() + RestLoop::kLeadSeconds + static_cast<double>(index) * interval;
    shownAt = at;
    QImage& sprite = m_above[index];
    if (sprite.isNull()) {
        sprite = clearPicture(frame);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(frame.squareOrigin);
        // Source-over is associative: the top drawn under what lies on the water here
        // shows as when it is drawn over the specks first.
        m_layers.water().paintTop(p);
        m_layers.paintAbove(p, at);
        // The rim must be drawn by followGlass() beforehand: a null image paints nothing, and the
        // sprite would be kept without it.
        p.drawImage(QPointF(0, 0), m_rim);
        ++m_composed;
    }
    return &sprite;
}

const QImage* OrbRestSprites::waves(double now, const Frame& frame)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const WaterStack& water = m_layers.water();
    const auto index = water.wavesIndex(now);
    const std::size_t count = water.wavesCount();
    if (!index || static_cast<qsizetype>(count) * frame.pixels.width() * frame.pixels.height() * 4 > kMaxBytes)
        return nullptr;
    if (m_waves.size() != count || !(m_wavesKey == water.wavesKey())) {
        m_waves.assign(count, QImage());
        m_wavesKey = water.wavesKey();
    }
    QImage& sprite = m_waves[*index];
    if (sprite.isNull()) {
        sprite = clearPicture(frame);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(frame.squareOrigin);
        p.drawImage(QPointF(0, 0), m_glass);
        water.paintWaves(p, now);
        ++m_wavesComposed;
    }
    // Points into the kept set, so it holds only until the set is reassigned or cleared.
    return &sprite;
}

bool OrbRestSprites::compose(QImage& picture, double now, const Frame& frame, double interval, double& shownAt)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    followGlass(frame.scale);
    // A local copy, so the caller's `shownAt` stays untouched when the frame cannot be composed.
    double at = shownAt;
    const QImage* over = above(now, frame, interval, at);
    const QImage* under = over ? waves(now, frame) : nullptr;
    // The raw copy below relies on both images having the same size and format.
    if (!under || picture.size() != under->size() || picture.format() != under->format())
        return false;
    shownAt = at;
    // The frame starts as a copy of the kept waves, which lie below everything: a copy
    // and not a blend, as nothing here is drawn with fills that QPainter would hand to its
    // threads.
    std::memcpy(picture.bits(), under->constBits(), static_cast<std::size_t>(under->sizeInBytes()));
    QPainter p(&picture);
    p.translate(frame.squareOrigin);
    m_layers.water().paintSpecks(p, now);
    // The upper picture covers the whole view and already includes the square's offset; without
    // the reset it would be shifted twice.
    p.resetTransform();
    p.drawImage(QPointF(0, 0), *over);
    return true;
}
