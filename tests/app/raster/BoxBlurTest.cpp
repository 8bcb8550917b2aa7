/*
 * Compares the in-place blur with a slow reference that averages each pixel directly, using a
 * picture of two thin crossing strokes. Radii and rectangles are then varied to show which pixels
 * may change and which input leaves the picture as it was.
 */
#include "app/raster/BoxBlur.h"

#include "tests/testkit/ImageDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The plain form: three box passes across, each followed by one down, edges repeated.
QImage reference(const QImage& source, int r)
{
    QImage image = source.copy();
    const int w = image.width(), h = image.height();
    auto pass = [&](bool across) {
        // Each pass reads from a copy, since means already written would otherwise feed into the
        // pixels after them.
        const QImage in = image.copy();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int k = -r; k <= r; ++k) {
                    // Clamping repeats the edge: at x = 0 with r = 2, column 0 is counted three
                    // times, for k = -2, -1 and 0, so the divisor stays 5.
                    const int sx = across ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = across ? y : std::clamp(y + k, 0, h - 1);
                    const QRgb p = in.pixel(sx, sy);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                }
                const int span = 2 * r + 1;
                image.setPixel(x, y, qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span));
            }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return image;
}

QImage strokes()
{
    QImage image(41, 29, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // setPixel stores these values as given, so both colours keep their channels at or below
    // alpha, as a premultiplied picture requires.
    for (int y = 8; y < 20; ++y)
        image.setPixel(20, y, qRgba(200, 120, 40, 220));
    for (int x = 5; x < 35; ++x)
        image.setPixel(x, 14, qRgba(10, 250, 250, 255));
    return image;
}

TEST(BoxBlurTest, SpreadsLikeThreeBoxPassesEachWay)
{
    // At r = 4 three passes reach 12 pixels, past every edge from these strokes, so edge
    // repetition is tested too.
    for (const int r : {1, 2, 4}) {
        SCOPED_TRACE(r);
        QImage image = strokes();
        const QImage expected = reference(image, r);
        BoxBlur::apply(image, r, image.rect());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y);
                ASSERT_LE(qRed(a), qAlpha(a));
            }
        EXPECT_LE(ImageDifference::worst(image, expected), 3); // rounding of six means, never a shifted or lost line
    }
}

TEST(BoxBlurTest, StaysInsideItsRectangleAndIgnoresWhatItCannotBlur)
{
    QImage image = strokes();
    const QImage before = image.copy();
    // The rectangle ends at column 19, right beside the vertical stroke in column 20, which must
    // stay sharp.
    BoxBlur::apply(image, 2, QRect(0, 0, 20, 29));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 20; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), before.pixel(x, y));
    // This pixel was clear and lies one row above the horizontal stroke, so it shows that the blur
    // did run.
    EXPECT_NE(image.pixel(10, 13), before.pixel(10, 13));

    QImage untouched = strokes();
    BoxBlur::apply(untouched, 0, untouched.rect());
    BoxBlur::apply(untouched, 3, QRect());
    QImage other = untouched.convertToFormat(QImage::Format_ARGB32);
    BoxBlur::apply(other, 3, other.rect());
    EXPECT_EQ(untouched, before);
    EXPECT_EQ(other, before.convertToFormat(QImage::Format_ARGB32));

    // 1.75 gives 1, while 0.625 and negative input give 0, the radius at which apply changes
    // nothing.
    EXPECT_EQ(BoxBlur::boxRadius(7 * 0.25), 1);
    EXPECT_EQ(BoxBlur::boxRadius(2.5 * 0.25), 0);
    EXPECT_EQ(BoxBlur::boxRadius(-1), 0);
}

} // namespace
