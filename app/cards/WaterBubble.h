#pragma once

#include "core/cards/BubbleSpec.h"
#include "core/support/ThreadChecker.h"

#include <QColor>
#include <QImage>
#include <QPointF>

class QPainter;

// The round face of a card: its shadow, the material and white discs, the water
// canvas and the face (symbol, number, and for large bubbles a disk card's name).
// Everything that does not move with the water (the glass, the overlay above the
// water, the face, the shadow) is drawn once per size into cached images, and the overlay
// with the face again when the face changes; each frame draws only the waves and specks,
// masked to the circle.
//
// Main thread (it draws text). Never fails: an unknown symbol gets the fallback glyph,
// texts that do not fit are cut.
class WaterBubble final {
public:
    static constexpr double kCompactBelow = 70;

    // The ink of a face's text and symbols.
    static inline const QColor kInk{15, 23, 34};

    WaterBubble(BubbleSpec spec, double diameter);

    [[nodiscard]] const BubbleSpec& spec() const { return m_spec; }
    // Marks the caches that depend on what changed; the next paint draws them again.
    void setFace(BubbleSpec spec);
    [[nodiscard]] double diameter() const { return m_diameter; }
    [[nodiscard]] bool isCompact() const { return m_diameter < kCompactBelow; }

    // Paints the bubble centred at `centre`, scaled by `scale` about its centre (the
    // hover growth), with the water at `phase` (seconds since 2001; 0 for a still face).
    void paint(QPainter& painter, QPointF centre, double phase, double scale = 1);
    // The same in two steps, for a picture painted a band of rows at a time: the layers and the
    // water for a painter of `ratio` pixels per point (false when nothing shows), then, as
    // often as needed, the prepared layers put together (nothing before a prepare).
    [[nodiscard]] bool prepare(double ratio, double phase, double scale = 1);
    void composite(QPainter& painter, QPointF centre) const;

    // Whether the number shows on this face: not empty, and not longer than 5
    // characters on a compact bubble.
    [[nodiscard]] bool showsNumber() const;
    // The symbol's colour: the assistant's orange, a red battery's red, else the ink.
    [[nodiscard]] QColor symbolColour() const;

    // How often every layer, and the overlay with the face alone, were drawn (for tests).
    [[nodiscard]] int layerBuilds() const { return m_layerBuilds; }
    [[nodiscard]] int faceBuilds() const { return m_faceBuilds; }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    [[nodiscard]] static bool sameFace(const BubbleSpec& a, const BubbleSpec& b);
    void rebuild(int side, double ratio);
    void rebuildOver();
    void paintFace(QPainter& painter, double d) const;

    BubbleSpec m_spec;
    double m_diameter;
    // Cached layers, all `m_side` device pixels square, and the shadow around them.
    int m_side = 0;
    double m_ratio = 0;
    QImage m_under;   // shadow, material, white disc and glass
    QImage m_overlay; // the overlay above the water, cut to the circle
    BubbleKind m_overlayKind = BubbleKind::other;
    QImage m_over;    // the overlay and the face
    QImage m_mask;    // the clip circle, for masking the water
    QImage m_water;   // reused each frame
    int m_margin = 0; // device pixels of room around the disc for the shadow
    bool m_overStale = false; // the face changed since m_over was drawn
    bool m_prepared = false;  // the layers and the water are ready to be put together
    int m_layerBuilds = 0;
    int m_faceBuilds = 0;
};
