#pragma once

#include <QIcon>
#include <QPointF>

#include <functional>

// The icon carried out of the orb under the pointer while an app is being unwatched: it
// pops up when picked, follows the pointer, dims where `isOutside` answers true, and at the
// release shrinks away (`removed`) or fades where it is (`returned`). Points are in the
// bottom-left global space. Pure drawing. The desktop's form is CarryWindow (app/effects).
// Main thread only.
class CarryEffect {
public:
    virtual ~CarryEffect() = default;
    // Whether a release at a point would remove the app; false until set.
    virtual void setIsOutside(std::function<bool(QPointF)> isOutside) = 0;
    virtual void begin(const QIcon& icon, QPointF at) = 0;
    virtual void removed(QPointF at) = 0;
    virtual void returned() = 0;
};
