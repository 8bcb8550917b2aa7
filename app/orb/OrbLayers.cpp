#include "app/orb/OrbLayers.h"

#include "app/orb/OrbSim.h"
#include "app/orb/ShortFills.h"
#include "app/time/TimeSource.h"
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

// The tallest a turned picture (drawn without antialiasing: a span a row) is filled at
// once; QPainter hands fills of 96 spans or more to its thread pool.
constexpr int kMostImageRows = 95;
// The hub's ring is stroked with antialiasing, several spans a row.
constexpr int kMostHubRows = 64;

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
        takePicture(layer);
        if (!layer.badgeText.empty())
            layer.badgeImage = OrbLayerPictures::badge(layer.badgeText, layer.badgeWidth, scale);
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
        takePicture(layer);
        m_icons.push_back(std::move(layer));
    }
}

void OrbLayers::takePicture(IconLayer& layer) const
{
    layer.picture = m_art.icon ? m_art.icon(layer.bundleID, m_scale) : QImage();
    layer.padded = OrbLayerPictures::padded(layer.picture);
    layer.paddedReach = OrbLayerPictures::reach(layer.padded);
    layer.shadowKey = QString::fromStdString(layer.bundleID) + QLatin1Char('@') + QString::number(m_scale);
    layer.shadowRadius = -1;
    layer.shadow = {};
}

void OrbLayers::followShadow(const IconLayer& layer, double radius) const
{
    if (radius == layer.shadowRadius)
        return;
    layer.shadowRadius = radius;
    layer.shadow = m_shadows.blurred(layer.shadowKey, radius, [&] {
        const int margin = std::max(kPadPixels, BlurCache::margin(radius));
        QImage silhouette(layer.picture.width() + 2 * margin, layer.picture.height() + 2 * margin,
                          QImage::Format_ARGB32_Premultiplied);
        silhouette.fill(Qt::transparent);
        QPainter p(&silhouette);
        p.drawImage(margin, margin, layer.picture);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(silhouette.rect(), Qt::black);
        return silhouette;
    });
    layer.shadowReach = OrbLayerPictures::reach(layer.shadow);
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
    const QFontMetricsF metrics(OrbLayerPictures::badgeFont());
    layer.badgeWidth = OrbBadge::width(metrics.horizontalAdvance(QString::fromStdString(layer.badgeText)));
    layer.badgeImage = OrbLayerPictures::badge(layer.badgeText, layer.badgeWidth, m_scale);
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
    // What the icon covers, in its points: the outline's reach round it, its shadow, its
    // badge.
    QRectF covered = bounds.adjusted(-kOutlineReach - 1, -kOutlineReach - 1, kOutlineReach + 1, kOutlineReach + 1);

    // Only the pixels of each picture that show are drawn: the same pixels for a part of
    // the fill, which was most of a frame's work.
    auto drawShown = [](QPainter& p, const QRectF& target, const QImage& image, const QRect& shown) {
        if (shown.isEmpty())
            return;
        const double kx = target.width() / image.width();
        const double ky = target.height() / image.height();
        p.drawImage(QRectF(target.x() + shown.x() * kx, target.y() + shown.y() * ky, shown.width() * kx,
                           shown.height() * ky),
                    image, QRectF(shown));
    };

    QRectF pictureTarget;
    QRectF shadowTarget;
    double shadowOpacity = 0;
    const bool pictured = !layer.picture.isNull() && !layer.padded.isNull();
    if (pictured) {
        QSizeF fitted = layer.picture.deviceIndependentSize().scaled(bounds.size(), Qt::KeepAspectRatio);
        const QRectF target(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // The shadow: the picture's silhouette in black, softened by the depth's radius.
        const double z = pose.zPosition / 50;
        const IconPose::Shadow shadow = IconPose::shadowFor(z);
        const double quantised = std::round(shadow.radius * 2) / 2;
        followShadow(layer, quantised * m_scale);
        const double pixelsPerPoint = layer.picture.width() / fitted.width();
        if (!layer.shadow.isNull()) {
            const double margin = (layer.shadow.width() - layer.picture.width()) / 2.0 / pixelsPerPoint;
            shadowTarget = target.adjusted(-margin, -margin, margin, margin).translated(shadow.offset.x, shadow.offset.y);
            shadowOpacity = shadow.opacity;
            covered |= shadowTarget;
        }
        const double pad = kPadPixels / pixelsPerPoint;
        pictureTarget = target.adjusted(-pad, -pad, pad, pad);
        covered |= pictureTarget;
    }
    const bool badged = !layer.badgeText.empty() && !layer.badgeImage.isNull();
    QRectF badgeTarget;
    if (badged) {
        const auto frame = OrbBadge::frame(layer.badgeWidth);
        const double pad = kPadPixels / m_scale;
        badgeTarget = QRectF(frame.x - pad, frame.y - pad, frame.width + 2 * pad, frame.height + 2 * pad);
        covered |= badgeTarget;
    }
    if (layer.outlined && m_outlineImage.isNull())
        m_outlineImage = OrbLayerPictures::outline(kIconSide, kOutlineInset, kOutlineReach, 2 * m_scale);

    // Pictures under a turn, drawn without antialiasing: a span a row.
    ShortFills::paint(painter, covered, kMostImageRows, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        if (pictured) {
            if (!shadowTarget.isEmpty()) {
                p.save();
                p.setOpacity(p.opacity() * shadowOpacity);
                drawShown(p, shadowTarget, layer.shadow, layer.shadowReach);
                p.restore();
            }
            drawShown(p, pictureTarget, layer.padded, layer.paddedReach);
        }
        if (layer.outlined) {
            // Stroked under the icon's perspective, its antialiased edges are more spans
            // than QPainter fills on its own thread: every frame of an open sheet went to
            // the pool. Drawn flat instead, at twice the scale like the icon's picture, so
            // that its edges stay as soft when the picture is turned and shrunk with it.
            const double pad = kPadPixels / (2 * m_scale);
            const QSizeF size = m_outlineImage.deviceIndependentSize();
            p.drawImage(QRectF(QPointF(-kOutlineReach - pad, -kOutlineReach - pad), size), m_outlineImage);
        }
        if (badged)
            p.drawImage(badgeTarget, layer.badgeImage);
    });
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

void OrbLayers::paintHub(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPointF c(kCentre.x, kCentre.y);
    if (m_hubImage.isNull())
        m_hubImage = OrbLayerPictures::hubDisc(kHubSide, m_scale);
    if (m_art.hubGlyph && m_glyphImage.isNull())
        m_glyphImage = m_art.hubGlyph(m_scale);
    const QSizeF hub = m_hubImage.deviceIndependentSize();
    const double reach = std::max({ hub.width() / 2, hub.height() / 2, kHoldRingRadius + 2 });
    const QRectF covered(c - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    ShortFills::paint(painter, covered, kMostHubRows, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false); // its clear border softens the edge
        p.drawImage(QRectF(c - QPointF(hub.width() / 2, hub.height() / 2), hub), m_hubImage);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_glyphImage.isNull()) {
            const QSizeF size = m_glyphImage.deviceIndependentSize();
            p.save();
            p.setOpacity(p.opacity() * m_glyph.value(now));
            p.drawImage(QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()),
                        m_glyphImage);
            p.restore();
        }
        const double end = std::clamp(m_ring.value(now), 0.0, 1.0);
        if (end > 0) {
            QPen pen(SystemColors::white(), 2.2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // From the top, clockwise: Qt's angles run counter-clockwise, so the span is negative.
            const double r = kHoldRingRadius;
            p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16,
                      -static_cast<int>(std::lround(end * 360 * 16)));
        }
    });
}
