#pragma once

#include "app/layers/Layer.h"
#include "app/view/BlurCache.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <unordered_map>

// Draws a layer tree with QPainter as presented at a media time. Per layer, back to front:
// shadow, background, gradient, contents image, shape (fill, then the stroke trimmed to
// strokeEnd), text, sublayers in zPosition order, border. Opacity multiplies down the tree;
// a layer with a mask, or with opacity below 1 and more than one thing to draw, is drawn as
// one group into an image first (the mask applied with DestinationIn, antialiased), so
// overlapping children do not show through each other. Perspective transforms are drawn
// with QPainter's projective transforms.
//
// Keeps the blurred shadow silhouettes it made (keyed by contents, size, radius rounded to
// 0.5 pt and contentsScale), so a view owns one painter for its life. Paints nothing for a
// hidden or fully transparent layer; never fails. Main thread (or one thread per instance).
class LayerPainter {
public:
    // Draws `root` into the painter's current coordinate space (the root's superlayer space).
    void paint(QPainter& painter, const Layer& root, double now);

    [[nodiscard]] BlurCache& blurCache() { return m_blur; }

private:
    void paintLayer(QPainter& painter, const Layer& layer, double now);
    void paintTree(QPainter& painter, const Layer& layer, double now);
    void paintOwn(QPainter& painter, const Layer& layer, double now);
    void paintShadow(QPainter& painter, const Layer& layer, const QImage& contents);
    void paintGroup(QPainter& painter, const Layer& layer, double now, double opacity);
    void paintText(QPainter& painter, const Layer& layer);

    BlurCache m_blur{128};
    // Text drawn once into images: under a perspective transform QPainter would turn every
    // glyph into a path, hinted again on each frame.
    std::unordered_map<QString, QImage> m_texts;
};

// The rectangle a contents image of `imageSize` pixels fills inside `bounds`.
[[nodiscard]] QRectF contentsRect(const QRectF& bounds, QSizeF imageSize, ContentsGravity gravity,
                                  double contentsScale);
