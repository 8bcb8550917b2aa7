#pragma once

#include "app/layers/Mat4.h"

#include <QImage>
#include <QPointF>

#include <limits>
#include <optional>
#include <variant>
#include <vector>

// The animatable properties of a Layer.
enum class LayerProperty {
    Position,   // QPointF
    Transform,  // Mat4
    RotationZ,  // double: the transform as a rotation about z by this angle (radians)
    Opacity,    // double
    ZPosition,  // double
    StrokeEnd,  // double, of the layer's shape
    Contents,   // QImage, discrete only
};

using AnimationValue = std::variant<double, QPointF, Mat4, QImage>;

// Pacing of one cycle: linear, or ease-out as the cubic Bézier (0, 0, 0.58, 1).
enum class Timing { Linear, EaseOut };

// The eased progress of `t` in [0, 1]; EaseOut solves the Bézier's x(s) = t exactly (to
// double precision) and returns y(s).
[[nodiscard]] double eased(Timing timing, double t);

enum class KeyframeMode { Linear, Discrete };

// One explicit animation of one layer property over media time, stored on the layer
// under a key (Layer::addAnimation). `values` are keyframes at evenly spaced key times; a
// basic animation is the pair {from, to}. Linear keyframes interpolate between
// neighbours; discrete ones show value i of n during [i/n, (i+1)/n) of a cycle. Before
// `beginTime` and after the last repeat the layer shows its model value (the animation
// is then finished, and Layer::pruneFinished removes it). A plain value.
struct Animation {
    LayerProperty property = LayerProperty::Opacity;
    std::vector<AnimationValue> values;
    double beginTime = 0;        // media time, seconds
    double duration = 0.25;      // of one cycle, seconds
    double repeatCount = 1;      // cycles; kForever repeats for ever
    Timing timing = Timing::Linear;
    KeyframeMode mode = KeyframeMode::Linear;

    static constexpr double kForever = std::numeric_limits<double>::infinity();

    [[nodiscard]] static Animation basic(LayerProperty property, AnimationValue from, AnimationValue to,
                                         double beginTime, double duration, Timing timing = Timing::Linear);
    [[nodiscard]] static Animation keyframes(LayerProperty property, std::vector<AnimationValue> values,
                                             double beginTime, double duration,
                                             KeyframeMode mode = KeyframeMode::Linear);
    [[nodiscard]] Animation repeatingForever() const
    {
        Animation a = *this;
        a.repeatCount = kForever;
        return a;
    }

    // The animated value at media time `now`, or none before the begin, after the end, or
    // for an animation without values or of zero length.
    [[nodiscard]] std::optional<AnimationValue> valueAt(double now) const;
    // True once the last repeat has ended (never for kForever).
    [[nodiscard]] bool isFinished(double now) const;
};
