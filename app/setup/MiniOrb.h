#pragma once

#include "core/support/ThreadChecker.h"

#include <QWidget>

// A small drawing of the orb for the card's header, in a 40 x 40 frame: blue water
// with a glint, three dashed rings, the hub with its drop, and a rim, clipped to
// the circle. Its shadow falls outside the frame, so the card paints it
// (paintShadow) before its children. Main thread only.
class MiniOrb final : public QWidget {
public:
    explicit MiniOrb(QWidget* parent = nullptr);

    static constexpr int kSize = 40;

    // The orb's shadow for a MiniOrb at `frame` in the painter's space.
    static void paintShadow(QPainter& p, const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
