#pragma once

// How far apart two pictures of one size are, channel by channel (alpha included), in
// levels of 255: the tests that compare a cheaper drawing route with the plain one.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace ImageDifference {

// The mean difference over every channel of every pixel.
inline double mean(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

// The largest difference of any channel of pixel (x, y).
inline int worstAt(const QImage& a, const QImage& b, int x, int y)
{
    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                     std::abs(qAlpha(p) - qAlpha(q))});
}

// The largest difference of any channel of any pixel.
inline int worst(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, worstAt(a, b, x, y));
    return worst;
}

// How many pixels have a channel that differs by more than `tolerance`.
inline int differing(const QImage& a, const QImage& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += worstAt(a, b, x, y) > tolerance ? 1 : 0;
    return count;
}

// The mean over pixels of each pixel's largest channel difference.
inline double meanOfWorst(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += worstAt(a, b, x, y);
    return sum / (static_cast<double>(a.width()) * a.height());
}

} // namespace ImageDifference
