#include "app/orb/OrbLayers.h"

#include "app/orb/OrbSim.h"
#include "app/time/TimeSource.h"
#include "app/view/Fonts.h"
#include "app/view/SystemColors.h"
#include "core/orb/IconHit.h"
#include "core/orb/OrbBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

constexpr OrbPoint kCentre { OrbGeometry::kCentre, OrbGeometry::kCentre };
constexpr double kIconSide = IconPose::kSide;
constexpr double kPictureSide = 61.2; // the icon is rendered at twice its shown size

QFont badgeFont()
{
    return Fonts::bold(10);
}

QTransform toQt(const IconPose::Matrix& m)
{
    return QTransform(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
}

} // namespace

OrbLayers::OrbLayers(OrbSim& sim, TimeSource& time, WaterBaker& baker, Art art)
    : m_sim(sim)
    , m_time(time)
    , m_art(std::move(art))
    , m_water(time, baker)
{
    m_stepped = m_sim.stepped.connect([this] { render(); });
    m_rested = m_sim.rested.connect([this](const OrbPhysics& physics) {
        // A pause while the loop plays changes nothing here, but the view stops repainting.
        if (m_looping)
            announceChange();
        else
            startLoop(physics);
    });
    m_resumed = m_sim.resumed.connect([this] { stopLoop(); });
    m_pictureHit = m_sim.pictureHitAsked.connect(
        [this](OrbPoint point, double within, std::optional<std::string>& hit) { hit = iconHit(point, within); });
    // The first waves come from the baker after the orb shows.
    m_waterShown = m_water.shownChanged.connect([this] { announceChange(); });
}

OrbLayers::~OrbLayers() = default;

void OrbLayers::announceChange()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    changed.emit();
}

void OrbLayers::setScene(OrbScene scene)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (scene == m_scene)
        return;
    m_scene = std::move(scene);
    render();
}

void OrbLayers::setScale(double scale)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!(scale > 0) || !std::isfinite(scale) || scale == m_scale)
        return;
    m_scale = scale;
    for (IconLayer& layer : m_icons) {
        layer.picture = m_art.icon ? m_art.icon(layer.bundleID, scale) : QImage();
        layer.padded = padded(layer.picture);
        if (!layer.badgeText.empty())
            layer.badgeImage = badgeImage(layer.badgeText, layer.badgeWidth, scale);
    }
    m_glyphImage = {};
    m_hubImage = {};
    m_outlineImage = {};
    render();
}

void OrbLayers::syncIcons()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::erase_if(m_icons, [&](const IconLayer& layer) {
        return std::none_of(m_scene.apps.begin(), m_scene.apps.end(),
                            [&](const WatchedApp& app) { return app.bundleID == layer.bundleID; });
    });
    for (const WatchedApp& app : m_scene.apps) {
        if (icon(app.bundleID))
            continue;
        IconLayer layer;
        layer.bundleID = app.bundleID;
        layer.picture = m_art.icon ? m_art.icon(app.bundleID, m_scale) : QImage();
        layer.padded = padded(layer.picture);
        m_icons.push_back(std::move(layer));
    }
}

const OrbLayers::IconLayer* OrbLayers::icon(const std::string& bundleID) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = std::find_if(m_icons.begin(), m_icons.end(),
                                 [&](const IconLayer& layer) { return layer.bundleID == bundleID; });
    return it == m_icons.end() ? nullptr : &*it;
}

void OrbLayers::render()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    syncIcons();
    m_water.configure(QSizeF(OrbGeometry::kSize, OrbGeometry::kSize), m_scale);
    for (IconLayer& layer : m_icons)
        layer.hidden = m_scene.lifted && *m_scene.lifted == layer.bundleID;

    const auto& bodies = m_sim.physics().bodies();
    if (!m_looping) {
        m_water.setLevel(m_scene.agitation);
        m_water.update(m_sim.physics().waterTilt(), m_sim.physics().waterAngle());
    }
    for (std::size_t i = 0; i < m_scene.apps.size(); ++i) {
        const std::string& id = m_scene.apps[i].bundleID;
        auto it = std::find_if(m_icons.begin(), m_icons.end(), [&](const IconLayer& l) { return l.bundleID == id; });
        if (it == m_icons.end())
            continue;
        if (!m_looping && i < bodies.size()) {
            it->pose = IconPose::of(bodies[i], kCentre);
            it->posed = true;
        }
        const auto count = m_scene.counts.find(id);
        decorate(*it, count == m_scene.counts.end() ? 0 : count->second,
                 id == m_scene.selected || id == m_scene.armed);
    }
    placeHub(m_scene.holding, m_scene.dropping);
    announceChange();
}

void OrbLayers::decorate(IconLayer& layer, int count, bool selected)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    layer.outlined = selected;
    if (count == layer.shownCount)
        return;
    layer.shownCount = count;
    layer.badgeText = OrbBadge::text(count);
    if (layer.badgeText.empty())
        return;
    const QFontMetricsF metrics(badgeFont());
    layer.badgeWidth = OrbBadge::width(metrics.horizontalAdvance(QString::fromStdString(layer.badgeText)));
    layer.badgeImage = badgeImage(layer.badgeText, layer.badgeWidth, m_scale);
}

void OrbLayers::placeHub(bool holding, bool dropping)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.mediaTime();
    if (dropping != m_dropping) {
        m_dropping = dropping;
        m_glyph.animateTo(dropping ? 0.28 : 0.96, kGlyphFadeSeconds, Timing::Linear, now);
    }
    if (holding != m_holding) {
        m_holding = holding;
        // From wherever the ring shows now: a hold let go early runs back from there.
        if (holding)
            m_ring.animateTo(1, kHoldSeconds, Timing::Linear, now);
        else
            m_ring.animateTo(0, kReleaseSeconds, Timing::EaseOut, now);
    }
}

IconPose OrbLayers::shownPose(const IconLayer& layer, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_looping && layer.track && *layer.track < m_loop.trackCount())
        return IconPose::of(m_loop.at(*layer.track, now - m_loopStart), kCentre);
    return layer.pose;
}

std::optional<std::string> OrbLayers::iconHit(OrbPoint point, double within) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.mediaTime();
    std::vector<IconHit::Candidate> candidates;
    std::vector<const IconLayer*> layers;
    for (const IconLayer& layer : m_icons) {
        if (layer.hidden || !(layer.posed || (m_looping && layer.track)))
            continue;
        const IconPose shown = shownPose(layer, now);
        // Depth order is the model's: the loop's animation does not move zPosition's model.
        candidates.push_back({ shown.position, layer.pose.zPosition });
        layers.push_back(&layer);
    }
    const auto picked = IconHit::pick(candidates, kCentre, point, within);
    if (!picked)
        return std::nullopt;
    return layers[*picked]->bundleID;
}

void OrbLayers::startLoop(const OrbPhysics& physics)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_looping)
        return;
    m_loop.record(physics, m_scene.agitation);
    m_water.startTurning(m_loop.swirl(), m_sim.physics().waterAngle());
    for (std::size_t i = 0; i < m_scene.apps.size(); ++i) {
        for (IconLayer& layer : m_icons)
            if (layer.bundleID == m_scene.apps[i].bundleID && i < m_loop.trackCount()) {
                layer.track = i;
                // What shows after the loop: its first frame's pose.
                layer.pose = IconPose::of(m_loop.loop(i).front(), kCentre);
                layer.posed = true;
            }
    }
    m_loopStart = m_time.mediaTime();
    m_looping = true;
    announceChange();
}

void OrbLayers::stopLoop()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_looping)
        return;
    m_looping = false;
    m_water.stopTurning(m_sim.physics().waterAngle());
    for (IconLayer& layer : m_icons)
        layer.track.reset();
    render();
}

void OrbLayers::paint(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    paintWater(painter, now);
    paintAbove(painter, now);
}

void OrbLayers::paintWater(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_water.paint(painter, now);
    painter.restore();
}

void OrbLayers::paintAbove(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Siblings by depth, the hub (25) before icons of equal depth.
    struct Item {
        double z;
        const IconLayer* layer; // null: the hub
    };
    std::vector<Item> items;
    items.reserve(m_icons.size() + 1);
    items.push_back({ 25, nullptr });
    for (const IconLayer& layer : m_icons)
        if (!layer.hidden && (layer.posed || layer.track))
            items.push_back({ shownPose(layer, now).zPosition, &layer });
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.z < b.z; });
    for (const Item& item : items) {
        if (item.layer)
            paintIcon(painter, *item.layer, now);
        else
            paintHub(painter, now);
    }
    painter.restore();
}

void OrbLayers::paintIcon(QPainter& painter, const IconLayer& layer, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const IconPose pose = shownPose(layer, now);
    painter.save();
    const QTransform local = QTransform::fromTranslate(-kIconSide / 2, -kIconSide / 2) * toQt(pose.transform)
        * QTransform::fromTranslate(pose.position.x, pose.position.y);
    painter.setTransform(local * painter.transform());
    painter.setOpacity(painter.opacity() * pose.opacity);
    const QRectF bounds(0, 0, kIconSide, kIconSide);

    if (!layer.picture.isNull() && !layer.padded.isNull()) {
        QSizeF fitted = layer.picture.deviceIndependentSize().scaled(bounds.size(), Qt::KeepAspectRatio);
        const QRectF target(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // The shadow: the picture's silhouette in black, softened by the depth's radius.
        const double z = pose.zPosition / 50;
        const IconPose::Shadow shadow = IconPose::shadowFor(z);
        const double quantised = std::round(shadow.radius * 2) / 2;
        const QString key = QString::fromStdString(layer.bundleID) + QLatin1Char('@') + QString::number(m_scale);
        const QImage soft = m_shadows.blurred(key, quantised * m_scale, [&] {
            const int margin = std::max(kPadPixels, BlurCache::margin(quantised * m_scale));
            QImage silhouette(layer.picture.width() + 2 * margin, layer.picture.height() + 2 * margin,
                              QImage::Format_ARGB32_Premultiplied);
            silhouette.fill(Qt::transparent);
            QPainter p(&silhouette);
            p.drawImage(margin, margin, layer.picture);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(silhouette.rect(), Qt::black);
            return silhouette;
        });
        const double pixelsPerPoint = layer.picture.width() / fitted.width();
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (!soft.isNull()) {
            const double margin = (soft.width() - layer.picture.width()) / 2.0 / pixelsPerPoint;
            painter.save();
            painter.setOpacity(painter.opacity() * shadow.opacity);
            painter.drawImage(target.adjusted(-margin, -margin, margin, margin)
                                  .translated(shadow.offset.x, shadow.offset.y),
                              soft);
            painter.restore();
        }
        const double pad = kPadPixels / pixelsPerPoint;
        painter.drawImage(target.adjusted(-pad, -pad, pad, pad), layer.padded);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    if (layer.outlined) {
        // Stroked under the icon's perspective, its antialiased edges are more spans than
        // QPainter fills on its own thread: every frame of an open sheet went to the pool.
        // Drawn flat instead, at twice the scale like the icon's picture, so that its edges
        // stay as soft when the picture is turned and shrunk with the icon.
        if (m_outlineImage.isNull())
            m_outlineImage = outlineImage(2 * m_scale);
        const double pad = kPadPixels / (2 * m_scale);
        const QSizeF size = m_outlineImage.deviceIndependentSize();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(QRectF(QPointF(-kOutlineReach - pad, -kOutlineReach - pad), size), m_outlineImage);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    if (!layer.badgeText.empty() && !layer.badgeImage.isNull()) {
        const auto frame = OrbBadge::frame(layer.badgeWidth);
        const double pad = kPadPixels / m_scale;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(QRectF(frame.x - pad, frame.y - pad, frame.width + 2 * pad, frame.height + 2 * pad),
                          layer.badgeImage);
    }
    painter.restore();
}

std::vector<QPainterPath> OrbLayers::badgeOutlines(double now, double inset) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<QPainterPath> out;
    for (const IconLayer& layer : m_icons) {
        if (layer.hidden || layer.badgeText.empty() || !(layer.posed || layer.track))
            continue;
        const IconPose pose = shownPose(layer, now);
        const QTransform local = QTransform::fromTranslate(-kIconSide / 2, -kIconSide / 2) * toQt(pose.transform)
            * QTransform::fromTranslate(pose.position.x, pose.position.y);
        const auto frame = OrbBadge::frame(layer.badgeWidth);
        const double radius = std::max(0.0, frame.height / 2 - inset);
        QPainterPath badge;
        badge.addRoundedRect(QRectF(frame.x, frame.y, frame.width, frame.height).adjusted(inset, inset, -inset, -inset),
                             radius, radius);
        out.push_back(local.map(badge));
    }
    return out;
}

QImage OrbLayers::padded(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage image(picture.width() + 2 * kPadPixels, picture.height() + 2 * kPadPixels,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(picture.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(kPadPixels, kPadPixels) / picture.devicePixelRatio(), picture.deviceIndependentSize()),
                picture);
    return image;
}

QImage OrbLayers::outlineImage(double scale)
{
    const double side = kIconSide + 2 * kOutlineReach;
    const int pixels = static_cast<int>(std::ceil(side * scale)) + 2 * kPadPixels;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kPadPixels / scale + kOutlineReach, kPadPixels / scale + kOutlineReach);
    painter.setPen(QPen(SystemColors::white(0.95), 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF bounds(0, 0, kIconSide, kIconSide);
    painter.drawRoundedRect(bounds.adjusted(kOutlineInset, kOutlineInset, -kOutlineInset, -kOutlineInset), 9, 9);
    return image;
}

QImage OrbLayers::badgeImage(const std::string& text, double width, double scale)
{
    // Drawn flat once per count: under the icon's perspective the text would otherwise be
    // turned into outlines on every frame.
    const auto frame = OrbBadge::frame(width);
    QImage image(static_cast<int>(std::ceil(frame.width * scale)) + 2 * kPadPixels,
                 static_cast<int>(std::ceil(frame.height * scale)) + 2 * kPadPixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kPadPixels / scale, kPadPixels / scale);
    const QRectF badge(0, 0, frame.width, frame.height);
    painter.setPen(QPen(SystemColors::white(0.9), 1));
    painter.setBrush(SystemColors::red());
    // The border lies inside the badge's bounds.
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    const auto inner = OrbBadge::textFrame(width);
    painter.setPen(SystemColors::white());
    painter.setFont(badgeFont());
    // Set from the top of its frame, like a text layer, not centred in it.
    painter.drawText(QRectF(inner.x, inner.y, inner.width, inner.height), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(text));
    return image;
}

void OrbLayers::paintHub(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPointF c(kCentre.x, kCentre.y);
    const double r = kHubSide / 2;
    painter.save();
    if (m_hubImage.isNull()) {
        // Its antialiased edge drawn every frame would be dozens of small fills.
        const int side = static_cast<int>(std::ceil((kHubSide + 2) * m_scale));
        m_hubImage = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        m_hubImage.setDevicePixelRatio(m_scale);
        m_hubImage.fill(Qt::transparent);
        QPainter p(&m_hubImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(SystemColors::white(0.5), 0.8));
        p.setBrush(SystemColors::white(0.26));
        const double half = side / m_scale / 2;
        p.drawEllipse(QPointF(half, half), r, r);
    }
    const QSizeF hub = m_hubImage.deviceIndependentSize();
    painter.setRenderHint(QPainter::Antialiasing, false); // its clear border softens the edge
    painter.drawImage(QRectF(c - QPointF(hub.width() / 2, hub.height() / 2), hub), m_hubImage);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_art.hubGlyph) {
        if (m_glyphImage.isNull())
            m_glyphImage = m_art.hubGlyph(m_scale);
        if (!m_glyphImage.isNull()) {
            const QSizeF size = m_glyphImage.deviceIndependentSize();
            painter.save();
            painter.setOpacity(painter.opacity() * m_glyph.value(now));
            painter.drawImage(QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()),
                              m_glyphImage);
            painter.restore();
        }
    }
    const double end = std::clamp(m_ring.value(now), 0.0, 1.0);
    if (end > 0) {
        QPen pen(SystemColors::white(), 2.2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // From the top, clockwise: Qt's angles run counter-clockwise, so the span is negative.
        const double r = kHoldRingRadius;
        painter.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16,
                        -static_cast<int>(std::lround(end * 360 * 16)));
    }
    painter.restore();
}
