#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>

// Gaussian-looking blur on premultiplied ARGB images (three box passes, σ = radius) and a
// small least-recently-used cache of results, so shadows and soft strokes that do not change
// between frames are blurred once. The caller names what an entry shows in its key (shape,
// size, scale); the radius is part of the key already. Radii are in pixels of the image.
// Each instance belongs to one thread (the view that owns it); `blur` itself is reentrant.
// Images of zero size or radius ≤ 0 come back unblurred.
class BlurCache {
public:
    explicit BlurCache(std::size_t capacity = 64) : m_capacity(capacity == 0 ? 1 : capacity) {}

    // The blurred form of `make()`, made and blurred on the first call for (key, radius).
    [[nodiscard]] QImage blurred(const QString& key, double radius, const std::function<QImage()>& make);

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    void clear();

    // Blurs a copy of `source` (converted to ARGB32_Premultiplied) in place of size: pixels
    // near the edges fade against transparent. Give the source a margin of about 3 × radius.
    [[nodiscard]] static QImage blur(const QImage& source, double radius);
    // The margin, in pixels, that a blur of `radius` needs around a shape.
    [[nodiscard]] static int margin(double radius);

private:
    struct Entry {
        QImage image;
        std::list<QString>::iterator order;
    };
    std::size_t m_capacity;
    std::list<QString> m_order; // most recent first
    std::unordered_map<QString, Entry> m_entries;
};
