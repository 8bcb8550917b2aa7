#pragma once

#include "app/cards/WaterCanvas.h"
#include "core/cards/BubbleSpec.h"
#include "core/support/ThreadChecker.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string>

class QPainter;

// The round face of a card: its shadow, the material and white discs, the water
// canvas and the face (symbol, number, and for large bubbles a disk card's name).
// Everything that does not move with the water (the glass, the overlay above the
// water, the face, the shadow) is drawn once per size into cached images, and the overlay
// with the face again when the face changes. The water is drawn again only across the rows
// where a part of it (the swell of the waves, a speck, the surface) has moved a visible step
// since it was last drawn, and the bubble tells which of its rows changed, so a window need
// put together and send only those.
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

    // Whether pixels may have changed that takeChanged has not yet returned: the face changed
    // since the last prepare (the next one finds which), or a prepare changed pixels.
    [[nodiscard]] bool hasChanges() const { return m_newFace || !m_changed.isEmpty(); }

    // How far, in points, a part of the water moves before it is drawn again: a still
    // picture of the water is at most this far behind the one its phase gives.
    static constexpr double kWaterStep = 0.5;

    // For how many seconds of phase after the last prepare's the water stays as drawn: a
    // prepare before then, with the same face and size, changes none of its pixels. Infinity
    // for still water, 0 before a prepare.
    [[nodiscard]] double waterHolds() const;

    // The device pixels that changed since the last call, for a bubble composited at
    // `centre` by a painter of the last prepared ratio; empty before a prepare.
    [[nodiscard]] QRegion takeChanged(QPointF centre);
    // The same pixels within `drawn` are drawn as they now stand: they are not returned.
    void forgetChanged(QPointF centre, const QRegion& drawn);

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
    void updateWater(double phase);
    void paintWaterRows(const QRect& rows, double phase);
    [[nodiscard]] QPoint squareOrigin(QPointF centre) const;
    // Where the face's parts go in a bubble of diameter d, and what they read.
    struct Face {
        QRectF symbol;
        std::string symbolName;
        QColor symbolColour;
        QFont numberFont;
        QString number;
        QRectF numberRect;
        QFont lineFont;
        QString line;
        QRectF lineRect;
        // Everything but the number's text is the same.
        [[nodiscard]] bool sameButNumber(const Face& other) const;
    };
    [[nodiscard]] Face faceLayout(double d) const;
    static void paintFace(QPainter& painter, const Face& face);

    BubbleSpec m_spec;
    double m_diameter;
    // Cached layers, all `m_side` device pixels square, and the shadow around them.
    int m_side = 0;
    double m_ratio = 0;
    QImage m_under;   // shadow, material, white disc and glass
    QImage m_overlay; // the overlay above the water, cut to the circle
    BubbleKind m_overlayKind = BubbleKind::other;
    QImage m_over;    // the overlay and the face
    std::optional<Face> m_face; // the face m_over shows
    QImage m_mask;    // the clip circle, for masking the water
    QImage m_water;   // the water as last drawn
    // What m_water shows: the face whose level and tint it was drawn with (a surface that has
    // moved less than a step keeps its drawn place), each moving part's motion key as drawn,
    // and the rows each covers there (see WaterCanvas).
    bool m_waterDrawn = false;
    double m_waterPhase = 0; // the phase of the last prepare
    BubbleSpec m_waterDrawnFrom;
    std::array<long, 8> m_waterKey{};
    std::array<WaterCanvas::Rows, 8> m_waterRows{};
    QRegion m_changed; // in the square's pixels, the shadow's margin reaching outside it
    // The rows of the swell as drawn at each of its steps, for this water (at most a few
    // dozen steps, each a band of a few rows).
    std::map<long, QImage> m_swells;
    int m_margin = 0; // device pixels of room around the disc for the shadow
    bool m_overStale = false; // the face changed since m_over was drawn
    bool m_prepared = false;  // the layers and the water are ready to be put together
    bool m_newFace = false;   // the face changed since the last prepare
    int m_layerBuilds = 0;
    int m_faceBuilds = 0;
};
