#pragma once

#include <QPointF>

#include <functional>

// The drop the orb controller pulls out of the hub: shown at the pointer and following it,
// dried where it found nothing, flown into the orb when an app was found. Points are in the
// bottom-left global space. Pure drawing: it decides nothing. The desktop's form is
// DropletWindow (app/effects); tests record the calls. Main thread only.
class DropletEffect {
public:
    virtual ~DropletEffect() = default;
    // Shows the drop at the pointer, grows it and makes it follow the pointer.
    virtual void begin() = 0;
    // Stops following or flying and takes the drop off the screen.
    virtual void hide() = 0;
    // The drop stops at `at`, shrinks and vanishes.
    virtual void dry(QPointF at) = 0;
    // The drop flies from `from` to `to` on an arc, vanishes and then calls `then` once.
    virtual void fly(QPointF from, QPointF to, std::function<void()> then) = 0;
};
