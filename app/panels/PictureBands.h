#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

// Row bands of a picture painted one after another (QPainter hands every fill of more than
// 95 spans to its thread pool, whose switches cost several times the drawing of a picture
// this small; a band's painter makes fewer), with the band pictures kept from frame to
// frame while the picture's memory stays: QPainter makes a paint engine for every new
// picture it paints on, which cost more than the drawing of a band. Main thread only,
// like the view that owns it.
class PictureBands final {
public:
    // A few shapes of band serve a frame; more come only as the painted rows change (the
    // orb's with its shrink), and the oldest go.
    static constexpr std::size_t kMostBands = 16;

    PictureBands() { m_bands.reserve(kMostBands); }

    // Runs `draw` once per band of at most `rows` pixel rows across the rows of `area`, each
    // with a painter on the picture's own rows (nothing copied) in the picture's points.
    void paint(QImage& picture, const QRect& area, int rows, const std::function<void(QPainter&)>& draw);

private:
    struct Band {
        int top = 0;
        int height = 0;
        QImage image;
    };
    // The picture the bands lie on: its first row, size, row length, format and ratio.
    const uchar* m_bits = nullptr;
    QSize m_size;
    qsizetype m_bytesPerLine = 0;
    QImage::Format m_format = QImage::Format_Invalid;
    double m_ratio = 0;
    std::vector<Band> m_bands;

    [[nodiscard]] QImage& band(QImage& picture, int top, int height);
};
