/*
 * Keeps a tree of layers whose stored model values are overlaid, at a given time, by the values of
 * their running animations. presented does the overlay, and geometry, paint order and hit testing
 * build on it, so they agree when given the same time. animateTo changes the model at once and
 * lets an animation cover the change until it ends. Finished animations stop showing by
 * themselves; pruneFinished then drops them from the tree.
 */
#include "app/layers/Layer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The position is where the anchor lands in the superlayer, not the corner: x = 10, width 100 and
// anchor 0.5 give 60. The bounds origin goes back to zero.
void Layer::setFrame(const QRectF& frame)
{
    bounds = QRectF(0, 0, frame.width(), frame.height());
    position = {frame.x() + anchor.x() * frame.width(), frame.y() + anchor.y() * frame.height()};
}

// Undoes setFrame's arithmetic (60 - 0.5 * 100 = 10) on the model values, leaving the transform
// and running animations out.
QRectF Layer::frame() const
{
    return {position.x() - anchor.x() * bounds.width(), position.y() - anchor.y() * bounds.height(), bounds.width(),
            bounds.height()};
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    // The tree walks below recurse without a cycle check, so a layer must not be added beneath one
    // of its own descendants either.
    if (layer && layer.get() != this)
        sublayers.push_back(std::move(layer));
}

void Layer::removeSublayer(const Layer* layer)
{
    std::erase_if(sublayers, [layer](const std::shared_ptr<Layer>& l) { return l.get() == layer; });
}

void Layer::addAnimation(const std::string& key, Animation animation)
{
    // Keeps keys unique and moves a re-added key to the end, where it is applied last in
    // presented.
    removeAnimation(key);
    m_animations.emplace_back(key, std::move(animation));
}

void Layer::removeAnimation(const std::string& key)
{
    std::erase_if(m_animations, [&key](const auto& entry) { return entry.first == key; });
}

// The pointer leads into m_animations: use it before animations are next added, removed or pruned.
const Animation* Layer::animation(const std::string& key) const
{
    for (const auto& [k, a] : m_animations)
        if (k == key)
            return &a;
    return nullptr;
}

// Starts from the model and applies animations in the order they were added, so the later one wins
// for the same property. Transform and RotationZ both replace the whole transform and so compete
// as well. A value of the wrong type for its property is ignored.
Presented Layer::presented(double now) const
{
    Presented p{position, transform, opacity, zPosition, shape ? shape->strokeEnd : 1.0, contents};
    for (const auto& [key, a] : m_animations) {
        const auto value = a.valueAt(now);
        if (!value)
            continue;
        switch (a.property) {
        case LayerProperty::Position:
            if (const auto* v = std::get_if<QPointF>(&*value))
                p.position = *v;
            break;
        case LayerProperty::Transform:
            if (const auto* v = std::get_if<Mat4>(&*value))
                p.transform = *v;
            break;
        case LayerProperty::RotationZ:
            if (const auto* v = std::get_if<double>(&*value))
                p.transform = Mat4::rotation(*v, 0, 0, 1);
            break;
        case LayerProperty::Opacity:
            if (const auto* v = std::get_if<double>(&*value))
                p.opacity = *v;
            break;
        case LayerProperty::ZPosition:
            if (const auto* v = std::get_if<double>(&*value))
                p.zPosition = *v;
            break;
        case LayerProperty::StrokeEnd:
            if (const auto* v = std::get_if<double>(&*value))
                p.strokeEnd = *v;
            break;
        case LayerProperty::Contents:
            if (const auto* v = std::get_if<QImage>(&*value))
                p.contents = *v;
            break;
        }
    }
    return p;
}

QTransform Layer::toSuperlayer(double now) const
{
    const Presented p = presented(now);
    const double ax = bounds.x() + anchor.x() * bounds.width();
    const double ay = bounds.y() + anchor.y() * bounds.height();
    // QTransform products apply left to right: the anchor goes to the origin, the transform acts
    // around it, then the anchor goes to the position. With bounds 100 by 50, anchor (0.5, 0.5),
    // position (60, 40) and an identity transform, (50, 25) maps to (60, 40).
    return QTransform::fromTranslate(-ax, -ay) * p.transform.toQTransform()
        * QTransform::fromTranslate(p.position.x(), p.position.y());
}

AnimationValue Layer::presentedValue(LayerProperty property, double now) const
{
    const Presented p = presented(now);
    switch (property) {
    case LayerProperty::Position:
        return p.position;
    case LayerProperty::Transform:
        return p.transform;
    case LayerProperty::RotationZ:
        return p.transform.rotationZ();
    case LayerProperty::Opacity:
        return p.opacity;
    case LayerProperty::ZPosition:
        return p.zPosition;
    case LayerProperty::StrokeEnd:
        return p.strokeEnd;
    case LayerProperty::Contents:
        return p.contents;
    }
    return 0.0;
}

void Layer::setModel(LayerProperty property, const AnimationValue& value)
{
    switch (property) {
    case LayerProperty::Position:
        if (const auto* v = std::get_if<QPointF>(&value))
            position = *v;
        break;
    case LayerProperty::Transform:
        if (const auto* v = std::get_if<Mat4>(&value))
            transform = *v;
        break;
    case LayerProperty::RotationZ:
        if (const auto* v = std::get_if<double>(&value))
            transform = Mat4::rotation(*v, 0, 0, 1);
        break;
    case LayerProperty::Opacity:
        if (const auto* v = std::get_if<double>(&value))
            opacity = *v;
        break;
    case LayerProperty::ZPosition:
        if (const auto* v = std::get_if<double>(&value))
            zPosition = *v;
        break;
    case LayerProperty::StrokeEnd:
        // Without a shape the value is dropped, and presented goes on reporting 1.0.
        if (const auto* v = std::get_if<double>(&value); v && shape)
            shape->strokeEnd = *v;
        break;
    case LayerProperty::Contents:
        if (const auto* v = std::get_if<QImage>(&value))
            contents = *v;
        break;
    }
}

void Layer::animateTo(LayerProperty property, const AnimationValue& to, double duration, Timing timing, double now)
{
    // Must be read before the model changes and while the old animation is still attached, so an
    // interrupted change continues from what is shown: a linear fade from 0 to 1 stopped halfway
    // starts its successor at 0.5.
    const AnimationValue from = presentedValue(property, now);
    // With the target in the model already, the layer stays there once the animation stops giving
    // values.
    setModel(property, to);
    // A zero, negative or NaN duration jumps straight to the target, and the old animation has to
    // go or it would still cover it.
    if (!(duration > 0))
        return removeAnimation(propertyKey(property));
    addAnimation(propertyKey(property), Animation::basic(property, from, to, now, duration, timing));
}

// Returns whether this layer, its sublayers or its mask still hold animations, including ones that
// have not begun. The walk does not stop at the first one found, since the remaining branches need
// pruning too.
bool Layer::pruneFinished(double now)
{
    std::erase_if(m_animations, [now](const auto& entry) { return entry.second.isFinished(now); });
    bool any = !m_animations.empty();
    for (const auto& sub : sublayers)
        if (sub && sub->pruneFinished(now))
            any = true;
    if (mask && mask->pruneFinished(now))
        any = true;
    return any;
}

QPainterPath Layer::ringPath(QPointF centre, double radius)
{
    QPainterPath path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt's arc angles run counter-clockwise on screen: start at 90° (the top) and sweep −360°.
    path.arcMoveTo(box, 90);
    // The arcMoveTo before this puts the path on the arc's start; without it arcTo would first
    // draw a line from (0, 0).
    path.arcTo(box, 90, -360);
    return path;
}

// animateTo stores its animations under these strings, so one added by hand under the same string
// replaces it, and the other way round.
const char* propertyKey(LayerProperty property)
{
    switch (property) {
    case LayerProperty::Position:
        return "position";
    case LayerProperty::Transform:
        return "transform";
    case LayerProperty::RotationZ:
        return "transform.rotation.z";
    case LayerProperty::Opacity:
        return "opacity";
    case LayerProperty::ZPosition:
        return "zPosition";
    case LayerProperty::StrokeEnd:
        return "strokeEnd";
    case LayerProperty::Contents:
        return "contents";
    }
    return "";
}

// Unlike pruneFinished this removes nothing and stops at the first unfinished animation.
bool isAnimating(const Layer& root, double now)
{
    for (const auto& [key, a] : root.animations())
        if (!a.isFinished(now))
            return true;
    for (const auto& sub : root.sublayers)
        if (sub && isAnimating(*sub, now))
            return true;
    return root.mask && isAnimating(*root.mask, now);
}

std::vector<const Layer*> paintOrder(const Layer& layer, double now)
{
    std::vector<std::pair<double, const Layer*>> items;
    items.reserve(layer.sublayers.size());
    // A layer without animations presents its model zPosition, so the full overlay is skipped for
    // it.
    for (const auto& sub : layer.sublayers)
        if (sub)
            items.emplace_back(sub->hasAnimations() ? sub->presented(now).zPosition : sub->zPosition, sub.get());
    // Stability keeps sublayer order among equal depths: depths 0, 1, 0 paint as first, third,
    // second.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Layer*> order;
    order.reserve(items.size());
    for (const auto& item : items)
        order.push_back(item.second);
    return order;
}

namespace {

// Takes the point in the superlayer's coordinates, maps it into the layer's own and passes that on
// to the sublayers. A hidden or nearly transparent layer takes its whole subtree out of the test.
const Layer* hitIn(const Layer& layer, QPointF point, double now)
{
    if (layer.hidden)
        return nullptr;
    const Presented p = layer.presented(now);
    if (p.opacity < 0.01)
        return nullptr;
    bool invertible = false;
    const QTransform toLocal = layer.toSuperlayer(now).inverted(&invertible);
    // A transform that flattens the layer, such as a scale of 0, has no inverse and leaves nothing
    // to hit.
    if (!invertible)
        return nullptr;
    const QPointF local = toLocal.map(point);
    if (!std::isfinite(local.x()) || !std::isfinite(local.y()))
        return nullptr;
    const auto order = paintOrder(layer, now);
    // Runs from front to back, so the topmost sublayer wins. The layer's own bounds are tested
    // afterwards, which lets a sublayer reaching outside them still be hit.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (const Layer* hit = hitIn(**it, local, now))
            return hit;
    return layer.bounds.contains(local) ? &layer : nullptr;
}

} // namespace

// The point is in the coordinates around the root, as the root's own position and transform are
// undone too.
const Layer* hitTest(const Layer& root, QPointF point, double now)
{
    return hitIn(root, point, now);
}
