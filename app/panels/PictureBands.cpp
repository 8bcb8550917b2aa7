/*
 * Splits an area's rows into bands and runs the caller's drawing on each, through images that wrap
 * the picture's own memory and are reused while its address and layout stay the same.
 */
#include "app/panels/PictureBands.h"

#include <QPainter>

#include <algorithm>

void PictureBands::paint(QImage& picture, const QRect& area, int rows, const std::function<void(QPainter&)>& draw)
{
    // Only the area's rows limit the drawing; each band spans the picture's full width.
    const QRect covered = area.intersected(picture.rect());
    if (covered.isEmpty() || picture.depth() != 32)
        return;
    rows = std::max(1, rows);
    const double ratio = picture.devicePixelRatio();
    for (int top = covered.top(); top <= covered.bottom(); top += rows) {
        // Rows 10 to 49 in bands of 16 start at 10, 26 and 42, the last 8 high.
        const int height = std::min(rows, covered.bottom() - top + 1);
        QPainter painter(&band(picture, top, height));
        painter.translate(0, -top / ratio);
        draw(painter);
    }
}

QImage& PictureBands::band(QImage& picture, int top, int height)
{
    // A shared picture detaches here, so its new address drops bands that point into the old
    // memory.
    const uchar* bits = picture.bits();
    if (bits != m_bits || picture.size() != m_size || picture.bytesPerLine() != m_bytesPerLine
        || picture.format() != m_format || picture.devicePixelRatio() != m_ratio) {
        m_bands.clear();
        m_bits = bits;
        m_size = picture.size();
        m_bytesPerLine = picture.bytesPerLine();
        m_format = picture.format();
        m_ratio = picture.devicePixelRatio();
    }
    for (Band& band : m_bands)
        if (band.top == top && band.height == height)
            return band.image;
    // Dropping the oldest first keeps the list within its reserved capacity.
    if (m_bands.size() >= kMostBands)
        m_bands.erase(m_bands.begin());
    QImage image(picture.scanLine(top), picture.width(), height, picture.bytesPerLine(), picture.format());
    image.setDevicePixelRatio(m_ratio);
    m_bands.push_back({ top, height, std::move(image) });
    return m_bands.back().image;
}
