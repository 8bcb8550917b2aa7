/*
 * Walks a layer tree recursively, entering each layer's bounds space by putting its mapping in
 * front of the painter's transform. A layer that can be composited directly draws straight into
 * the caller's painter, while one that needs a mask or shared opacity goes through an offscreen
 * image in device coordinates. Both ways run the same drawing routine, which calls back into the
 * layer step for the sublayers. Shadows and text are turned into images held in caches on the
 * painter object, so their keys must cover whatever changes the pixels. Each step that alters
 * painter state for a subtree is bracketed by save and restore, because siblings share the one
 * painter.
 */
#include "app/layers/LayerPainter.h"

#include "app/layers/Layer.h"
#include "app/layers/PathTrim.h"

#include <QLinearGradient>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

// The drawable area in the painter's logical coordinates, used to crop group images. Without a
// device it is empty, and paintGroup then draws nothing.
QRectF deviceRect(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device)
        return {};
    const double dpr = device->devicePixelRatioF();
    // A widget reports its size in points already, while other devices report pixels: an image 800
    // pixels wide at ratio 2 gives 400.
    if (device->devType() == QInternal::Widget)
        return QRectF(0, 0, device->width(), device->height());
    return QRectF(0, 0, device->width() / dpr, device->height() / dpr);
}

// A key that tells paths apart by every element, for the shadow cache.
QString pathKey(const QPainterPath& path)
{
    std::size_t seed = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        seed = qHashMulti(seed, e.x, e.y, static_cast<int>(e.type));
    }
    // The element count is appended so that paths of different lengths get different keys even
    // when their hashes agree.
    return QString::number(seed, 16) + QLatin1Char('/') + QString::number(path.elementCount());
}

// Tells paintLayer whether the layer itself adds something to blend with its sublayers; all its
// own parts together count as one there.
bool hasOwnContent(const Layer& layer)
{
    return layer.background.alpha() > 0 || !layer.contents.isNull() || layer.shape || layer.text || layer.gradient
        || (layer.borderWidth > 0 && layer.border.alpha() > 0) || (layer.shadow.opacity > 0);
}

// Null, hidden and fully transparent sublayers are left out, since they cannot overlap anything.
int visibleSublayers(const Layer& layer)
{
    return static_cast<int>(std::count_if(layer.sublayers.begin(), layer.sublayers.end(),
                                          [](const auto& s) { return s && !s->hidden && s->opacity > 0; }));
}

QPainterPath roundedBounds(const Layer& layer)
{
    QPainterPath path;
    if (layer.cornerRadius > 0)
        path.addRoundedRect(layer.bounds, layer.cornerRadius, layer.cornerRadius);
    else
        path.addRect(layer.bounds);
    return path;
}

// The region, in the layer's bounds space, that a group of this layer may cover.
QRectF groupRegion(const Layer& layer, double now)
{
    // Outside the mask nothing survives the DestinationIn step, so the mask's mapped bounds
    // replace the layer's own extent.
    if (layer.mask)
        return layer.mask->toSuperlayer(now).mapRect(layer.mask->bounds);
    QRectF region = layer.bounds;
    if (layer.shadow.opacity > 0) {
        // The blur spreads past the silhouette, so the padding grows with the radius: a radius of
        // 3 reserves 10 on each side, around the offset bounds.
        const double pad = 3 * layer.shadow.radius + 1;
        region |= layer.bounds.translated(layer.shadow.offset).adjusted(-pad, -pad, pad, pad);
    }
    if (layer.shape && layer.shape->stroke.alpha() > 0) {
        const double pad = layer.shape->lineWidth;
        region |= layer.shape->path.boundingRect().adjusted(-pad, -pad, pad, pad);
    }
    // Each sublayer's region is found in its own space and then mapped into this one. An empty
    // region becomes a null rectangle, which a union ignores; a rectangle with only one zero side
    // would still stretch the result.
    for (const auto& sub : layer.sublayers)
        if (sub && !sub->hidden)
            region |= groupRegion(*sub, now).isEmpty() ? QRectF()
                                                        : sub->toSuperlayer(now).mapRect(groupRegion(*sub, now));
    return region;
}

} // namespace

QRectF contentsRect(const QRectF& bounds, QSizeF imageSize, ContentsGravity gravity, double contentsScale)
{
    if (imageSize.isEmpty())
        return {};
    switch (gravity) {
    case ContentsGravity::Resize:
        return bounds;
    case ContentsGravity::ResizeAspect: {
        // The image keeps its proportions and is centred: 200×100 pixels in 100×100 bounds become
        // 100×50, starting 25 below the top edge.
        const QSizeF fitted = imageSize.scaled(bounds.size(), Qt::KeepAspectRatio);
        return {bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2, fitted.width(),
                fitted.height()};
    }
    case ContentsGravity::Center: {
        // A scale of zero or less counts as 1, which avoids dividing by it. At scale 2 a 64-pixel
        // image covers 32 points, and it may reach past the bounds because nothing here clips it.
        const double s = contentsScale > 0 ? contentsScale : 1;
        const QSizeF size = imageSize / s;
        return {bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                size.height()};
    }
    }
    return bounds;
}

void LayerPainter::paint(QPainter& painter, const Layer& root, double now)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintLayer(painter, root, now);
    painter.restore();
}

void LayerPainter::paintLayer(QPainter& painter, const Layer& layer, double now)
{
    if (layer.hidden)
        return;
    const Presented p = layer.presented(now);
    // Written as a negated comparison so that a NaN opacity is rejected along with zero and
    // negative values.
    if (!(p.opacity > 0))
        return;
    painter.save();
    // QTransform also maps row vectors, so the left factor applies first: bounds space to
    // superlayer, then superlayer to whatever the painter had. Swapping the factors would place
    // nested layers wrongly.
    painter.setTransform(layer.toSuperlayer(now) * painter.transform());
    // A background with one visible sublayer at opacity 0.5 counts 2 and is grouped; a lone image
    // at 0.5 counts 1 and is drawn directly, which avoids an offscreen image. A mask forces a
    // group at any opacity.
    const bool group = layer.mask || (p.opacity < 1 && visibleSublayers(layer) + (hasOwnContent(layer) ? 1 : 0) > 1);
    if (group) {
        paintGroup(painter, layer, now, std::min(1.0, p.opacity));
    } else {
        // Multiplies into the opacity inherited from the ancestors; the restore below takes it out
        // again before the next sibling.
        painter.setOpacity(painter.opacity() * std::min(1.0, p.opacity));
        paintTree(painter, layer, now);
    }
    painter.restore();
}

void LayerPainter::paintGroup(QPainter& painter, const Layer& layer, double now, double opacity)
{
    const QTransform world = painter.transform();
    // Cropping to the device keeps the offscreen image no larger than what can be seen, however
    // far the layer reaches.
    const QRectF region = world.mapRect(groupRegion(layer, now)).intersected(deviceRect(painter));
    if (region.isEmpty())
        return;
    // Rounded outwards to whole units so that no partly covered edge is cut off: 10.3 to 20.2
    // becomes 10 to 21, a width of 11.
    const QRectF pixelRegion(std::floor(region.x()), std::floor(region.y()),
                             std::ceil(region.right()) - std::floor(region.x()),
                             std::ceil(region.bottom()) - std::floor(region.y()));
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(pixelRegion.width() * dpr))),
                       std::max(1, static_cast<int>(std::ceil(pixelRegion.height() * dpr))));
    // After the world mapping, shifts the region's top-left corner to the image's origin.
    const QTransform toGroup = world * QTransform::fromTranslate(-pixelRegion.x(), -pixelRegion.y());

    // Content and mask both use this size and transform, so their pixels line up when combined.
    // The new painter starts at opacity 1, which leaves the group's opacity to be applied once, at
    // the end.
    auto offscreen = [&](const auto& draw) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHints(painter.renderHints());
        p.setTransform(toGroup);
        draw(p);
        return image;
    };

    QImage content = offscreen([&](QPainter& p) { paintTree(p, layer, now); });
    if (layer.mask) {
        // Going through paintLayer gives the mask its own transform, opacity and animations, just
        // like an ordinary layer.
        const QImage mask = offscreen([&](QPainter& p) { paintLayer(p, *layer.mask, now); });
        QPainter p(&content);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), mask);
    }
    // The region is already in device coordinates, so the layer's transform must not apply a
    // second time. The caller's restore brings it back.
    painter.setTransform(QTransform());
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(pixelRegion.topLeft(), content);
}

void LayerPainter::paintTree(QPainter& painter, const Layer& layer, double now)
{
    paintOwn(painter, layer, now);
    for (const Layer* sub : paintOrder(layer, now))
        paintLayer(painter, *sub, now);
    // Drawn after the sublayers so that the border lies on top of them.
    if (layer.borderWidth > 0 && layer.border.alpha() > 0) {
        // A pen straddles its line, so the rectangle moves in by half the width to keep the border
        // inside the bounds. With a corner radius of 10 and width 2 the line runs at radius 9 and
        // its outer edge at 10.
        const double inset = layer.borderWidth / 2;
        const QRectF r = layer.bounds.adjusted(inset, inset, -inset, -inset);
        const double radius = std::max(0.0, layer.cornerRadius - inset);
        painter.setPen(QPen(layer.border, layer.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, radius, radius);
    }
}

void LayerPainter::paintOwn(QPainter& painter, const Layer& layer, double now)
{
    const Presented p = layer.presented(now);
    if (layer.shadow.opacity > 0 && layer.shadow.color.alpha() > 0)
        paintShadow(painter, layer, p.contents);

    if (layer.background.alpha() > 0)
        painter.fillPath(roundedBounds(layer), layer.background);

    if (layer.gradient) {
        const auto& g = *layer.gradient;
        const QRectF b = layer.bounds;
        // Unit points are scaled to the bounds and shifted by their origin, so (0.5, 0) lands on
        // the middle of the top edge.
        QLinearGradient fill(b.x() + g.startPoint.x() * b.width(), b.y() + g.startPoint.y() * b.height(),
                             b.x() + g.endPoint.x() * b.width(), b.y() + g.endPoint.y() * b.height());
        fill.setColorAt(0, g.start);
        fill.setColorAt(1, g.end);
        painter.fillPath(roundedBounds(layer), fill);
    }

    if (!p.contents.isNull()) {
        const QRectF target = contentsRect(layer.bounds, p.contents.size(), layer.gravity, layer.contentsScale);
        painter.drawImage(target, p.contents);
    }

    if (layer.shape) {
        const LayerShape& s = *layer.shape;
        if (s.fill.alpha() > 0)
            painter.fillPath(s.path, s.fill);
        // Clamped because the presented value can come from an animation; at zero no stroke is
        // drawn, and at 1 the path is used untrimmed.
        const double end = std::clamp(p.strokeEnd, 0.0, 1.0);
        if (s.stroke.alpha() > 0 && s.lineWidth > 0 && end > 0) {
            QPen pen(s.stroke, s.lineWidth, Qt::SolidLine, s.cap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.strokePath(end < 1 ? trimmedPath(s.path, 0, end) : s.path, pen);
        }
    }

    if (layer.text && !layer.text->string.isEmpty())
        paintText(painter, layer);
}

void LayerPainter::paintText(QPainter& painter, const Layer& layer)
{
    const LayerText& text = *layer.text;
    const double scale = std::max(1.0, layer.contentsScale);
    // Holds each input that changes the rendered image; leaving one out would show stale text. The
    // bounds' position is absent because the text is drawn from (0, 0) and placed only at the end.
    const QString key = text.string + QLatin1Char('|') + text.font.key() + QLatin1Char('|')
        + QString::number(text.color.rgba(), 16) + QLatin1Char('|') + QString::number(layer.bounds.width()) + QLatin1Char('x')
        + QString::number(layer.bounds.height()) + QLatin1Char('|') + QString::number(static_cast<int>(text.alignment))
        + QLatin1Char('|') + QString::number(scale);
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        // The whole cache is dropped once it passes 256 entries, before the insertion, so the
        // iterator used below stays valid.
        if (m_texts.size() > 256)
            m_texts.clear();
        const QSize pixels(std::max(1, static_cast<int>(std::ceil(layer.bounds.width() * scale))),
                           std::max(1, static_cast<int>(std::ceil(layer.bounds.height() * scale))));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(text.font);
        p.setPen(text.color);
        p.drawText(QRectF(QPointF(0, 0), layer.bounds.size()), static_cast<int>(text.alignment), text.string);
        // Ends painting before the image is copied into the map, since copying a QImage that is
        // still being painted on makes a deep copy.
        p.end();
        it = m_texts.emplace(key, image).first;
    }
    painter.drawImage(QRectF(layer.bounds.topLeft(), layer.bounds.size()), it->second);
}

void LayerPainter::paintShadow(QPainter& painter, const Layer& layer, const QImage& contents)
{
    const LayerShadow& shadow = layer.shadow;
    // Rounds to half points, so 2.3 becomes 2.5 and slightly differing radii share a cached blur.
    const double radius = std::max(0.0, std::round(shadow.radius * 2) / 2);
    const double scale = layer.contentsScale > 0 ? layer.contentsScale : 1;
    const QString size = QStringLiteral("%1x%2").arg(layer.bounds.width()).arg(layer.bounds.height());
    QImage image;
    QPointF origin;
    QColor color = shadow.color;
    // The silhouette is made opaque; the colour's alpha and the shadow's opacity come in when it
    // is drawn, so fading a shadow can reuse the same image.
    color.setAlphaF(1);
    if (!contents.isNull()) {
        const QRectF target = contentsRect(layer.bounds, contents.size(), layer.gravity, scale);
        // The margin is in pixels, so it is divided by the scale to move the origin out in points.
        const int pad = BlurCache::margin(radius * scale);
        origin = target.topLeft() - QPointF(pad / scale, pad / scale);
        const QString key = QStringLiteral("contents%1|%2|%3")
                                .arg(contents.cacheKey())
                                .arg(size)
                                .arg(static_cast<int>(layer.gravity))
            + QStringLiteral("|s") + QString::number(scale) + QStringLiteral("|c")
            + QString::number(color.rgba(), 16);
        image = m_blur.blurred(key, radius * scale, [&] {
            QImage silhouette(std::max(1, static_cast<int>(std::ceil(target.width() * scale)) + 2 * pad),
                              std::max(1, static_cast<int>(std::ceil(target.height() * scale)) + 2 * pad),
                              QImage::Format_ARGB32_Premultiplied);
            silhouette.fill(Qt::transparent);
            QPainter p(&silhouette);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(pad, pad, target.width() * scale, target.height() * scale), contents);
            // SourceIn keeps the alpha of the drawn image and replaces its colours with the shadow
            // colour.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(silhouette.rect(), color);
            return silhouette;
        });
    } else {
        QPainterPath path;
        // The first visible source gives the outline: the bounds for a background or gradient,
        // then a filled shape, then the outline of a stroke. With none of them there is no shadow.
        if (layer.background.alpha() > 0 || layer.gradient)
            path = roundedBounds(layer);
        else if (layer.shape && layer.shape->fill.alpha() > 0)
            path = layer.shape->path;
        else if (layer.shape && layer.shape->stroke.alpha() > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(layer.shape->lineWidth);
            path = stroker.createStroke(layer.shape->path);
        }
        if (path.isEmpty())
            return;
        const QString key = QStringLiteral("path|") + pathKey(path);
        image = m_blur.blurredShape(key, path, color, radius, scale, &origin);
    }
    painter.save();
    // A blurred silhouette looks the same sampled without filtering, which under a
    // perspective transform costs a fraction of the smooth path.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(painter.opacity() * std::clamp(shadow.opacity, 0.0, 1.0) * shadow.color.alphaF());
    // Turns the image's pixels back into points, undoing the scale it was rendered at.
    painter.drawImage(QRectF(origin + shadow.offset, QSizeF(image.width() / scale, image.height() / scale)), image);
    painter.restore();
}
