#pragma once

#include "app/layers/Animation.h"
#include "app/layers/Mat4.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A filled and/or stroked path in the layer's bounds space. `strokeEnd` (0…1) trims the
// stroke to that share of the path's length from its start; a full circle drawn by
// `Layer::ringPath` starts at the top and runs clockwise on screen.
struct LayerShape {
    QPainterPath path;
    QColor fill = Qt::transparent;
    QColor stroke = Qt::transparent;
    double lineWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    double strokeEnd = 1;
};

// One line of text drawn inside the bounds (a badge's number).
struct LayerText {
    QString string;
    QFont font;
    QColor color = Qt::white;
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop;
};

// A two-stop linear gradient filling the bounds (rounded by cornerRadius); the points are
// unit points of the bounds, y down.
struct LayerGradient {
    QColor start, end;
    QPointF startPoint{0.5, 0};
    QPointF endPoint{0.5, 1};
};

// The blurred silhouette drawn under the layer's own content (its contents image, else its
// background, else its shape's fill). Offsets are y-down.
struct LayerShadow {
    QColor color = Qt::black;
    double opacity = 0;
    double radius = 3;
    QPointF offset{0, 3};
};

// How a contents image fills the bounds.
enum class ContentsGravity { Resize, ResizeAspect, Center };

// What a layer shows at a moment: the model values with the running animations applied.
struct Presented {
    QPointF position;
    Mat4 transform;
    double opacity = 1;
    double zPosition = 0;
    double strokeEnd = 1;
    QImage contents;
};

// One node of the retained layer tree that stands in for the platform's compositing layers:
// the orb's icons, hub and water, the effects' drops. A plain data holder: views build the
// tree, write model values and add animations; LayerPainter draws it at a media time and
// `hitTest` finds what is drawn under a point. Coordinates are y-down points. A layer's
// bounds space maps into its superlayer by: move the anchor point (a unit point of the
// bounds) to the origin, apply `transform`, move to `position`. `zPosition` only orders
// siblings (stable, lower first); perspective lives in each layer's own transform.
//
// Nothing animates implicitly: setting a field changes what the next paint shows. An
// animation added under an existing key replaces it; of several running on one property,
// the one added last wins. Main thread only (the water's background bake draws QImages,
// not layers).
class Layer {
public:
    QRectF bounds;
    QPointF position;
    QPointF anchor{0.5, 0.5};
    double zPosition = 0;
    double opacity = 1;
    bool hidden = false;
    Mat4 transform;

    QImage contents;
    ContentsGravity gravity = ContentsGravity::Resize;
    // Pixels per point of `contents` (used by Center) and the resolution of cached shadows.
    double contentsScale = 1;

    QColor background = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double cornerRadius = 0;

    LayerShadow shadow;
    std::optional<LayerShape> shape;
    std::optional<LayerText> text;
    std::optional<LayerGradient> gradient;
    // Only the mask's alpha counts: the layer and its sublayers show where the mask is
    // drawn. The mask lives in this layer's bounds space and is not a sublayer.
    std::shared_ptr<Layer> mask;
    std::vector<std::shared_ptr<Layer>> sublayers;

    // The frame in the superlayer's space (ignoring the transform), as bounds + position.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    void addSublayer(std::shared_ptr<Layer> layer);
    // Removes `layer` from the sublayers (no-op when it is not one).
    void removeSublayer(const Layer* layer);

    void addAnimation(const std::string& key, Animation animation);
    void removeAnimation(const std::string& key);
    void removeAllAnimations() { m_animations.clear(); }
    [[nodiscard]] const Animation* animation(const std::string& key) const;
    [[nodiscard]] bool hasAnimations() const { return !m_animations.empty(); }
    [[nodiscard]] const std::vector<std::pair<std::string, Animation>>& animations() const
    {
        return m_animations;
    }

    // The model values with every running animation applied at `now`.
    [[nodiscard]] Presented presented(double now) const;
    // The bounds space → superlayer space mapping of the presented values at `now`.
    [[nodiscard]] QTransform toSuperlayer(double now) const;

    // Starts an animation of `property` from what shows at `now` to `to`, and sets the model
    // to `to` at once: the behaviour of an implicit change with a duration. The key is the
    // property's name ("opacity", "position", "transform", "strokeEnd", ...).
    void animateTo(LayerProperty property, const AnimationValue& to, double duration, Timing timing, double now);

    // Removes finished animations in this layer and below; true when any animation remains
    // (the painter then needs another frame).
    bool pruneFinished(double now);

    // A full circle of `radius` about `centre` that starts at the top and runs clockwise on
    // screen (y-down), for rings trimmed with strokeEnd.
    [[nodiscard]] static QPainterPath ringPath(QPointF centre, double radius);

private:
    void setModel(LayerProperty property, const AnimationValue& value);
    [[nodiscard]] AnimationValue presentedValue(LayerProperty property, double now) const;

    std::vector<std::pair<std::string, Animation>> m_animations;
};

[[nodiscard]] const char* propertyKey(LayerProperty property);

// True when any layer of the tree has an unfinished animation at `now`.
[[nodiscard]] bool isAnimating(const Layer& root, double now);

// The sublayers in drawing order: stably sorted by zPosition as presented at `now`.
[[nodiscard]] std::vector<const Layer*> paintOrder(const Layer& layer, double now);

// The frontmost visible layer under `point` (in the root's superlayer space) as presented
// at `now`, searching sublayers before their parent, or nullptr. Hidden layers and those
// with a presented opacity below 0.01 are passed over with their sublayers.
[[nodiscard]] const Layer* hitTest(const Layer& root, QPointF point, double now);
