#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>

// The one-second swirl of water over the window a drop was let go on, drawing itself
// back to a blob; `launch` is called once, at 0.82 s, and never for an effect that a new
// `play` replaced before then. Rectangle and point are in the bottom-left global space.
// Pure drawing. The desktop's form is AbsorbWindow (app/effects). Main thread only.
class AbsorbEffect {
public:
    virtual ~AbsorbEffect() = default;
    virtual void play(QRectF over, QPointF at, std::function<void()> launch) = 0;
};
