/*
 * Checks enlargement by whole factors in two steps: the full picture is held against QPainter's
 * smooth scaling, then a partial write is held against the full picture. The targets are filled
 * with red beforehand where stray or absent writes must show. The return value tells unsupported
 * input, which gives false, from an area with nothing to draw, which gives true.
 */
#include "app/raster/Upscale.h"

#include "tests/testkit/FakeOrbPlatform.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// A premultiplied picture with detail in every channel, including clear and opaque pixels.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int a = (x * 37 + y * 91) % 256;
            // setPixel stores the value as given in this format, so the colour is multiplied by
            // its alpha first.
            image.setPixel(x, y, qPremultiply(qRgba((x * 53) % 256, (y * 29) % 256, (x * y) % 256, a)));
        }
    return image;
}

int largestChannelDifference(QRgb a, QRgb b)
{
    // Takes the largest of the four differences, so an error in one channel is not averaged away.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

class UpscaleTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so this call comes before every test body and is
    // repeated.
    UpscaleTest() { FakeOrb::application(); }
};

TEST_F(UpscaleTest, MatchesQPaintersSmoothScalingAtEveryFactor)
{
    const QImage source = pattern({23, 17});
    for (const int factor : {1, 2, 4, 8}) {
        SCOPED_TRACE(factor);
        const QSize size = source.size() * factor;
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is read.
            QPainter p(&expected);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), source);
        }
        QImage actual(size, QImage::Format_ARGB32_Premultiplied);
        // Opaque red passes the premultiplied check below, but a pixel left unwritten would stand
        // out against the expected picture.
        actual.fill(Qt::red);
        ASSERT_TRUE(Upscale::into(source, factor, actual, {0, 0}, actual.rect()));
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb px = actual.pixel(x, y);
                ASSERT_LE(qRed(px), qAlpha(px)) << "not premultiplied at " << x << "," << y;
                worst = std::max(worst, largestChannelDifference(px, expected.pixel(x, y)));
            }
        // Rounded means and Qt's own weight steps: a few levels apart, while a pixel's shift
        // would be tens of levels on this pattern.
        EXPECT_LE(worst, 4);
    }
}

TEST_F(UpscaleTest, WritesOnlyTheAreaAtTheOrigin)
{
    const QImage source = pattern({10, 6});
    // Not filled beforehand: 10 x 6 enlarged by 4 covers all 40 x 24 pixels, so the call has to
    // write each one.
    QImage whole(40, 24, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(Upscale::into(source, 4, whole, {0, 0}, whole.rect()));

    QImage target(100, 60, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    const QPoint origin(30, 20);
    // It starts 5 columns and 2 rows into the enlarged picture, neither a multiple of 4, so
    // writing begins partway through a source pixel.
    const QRect area(35, 22, 20, 100); // runs past the enlarged picture's bottom
    ASSERT_TRUE(Upscale::into(source, 4, target, origin, area));
    // The picture covers rows 20 to 43 and the area begins at row 22, so columns 35 to 54 of rows
    // 22 to 43 may change.
    const QRect written = area.intersected(QRect(origin, whole.size()));
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const QPoint at(x, y);
            if (written.contains(at))
                ASSERT_EQ(target.pixel(at), whole.pixel(at - origin)) << x << "," << y;
            else
                ASSERT_EQ(target.pixel(at), QColor(Qt::red).rgba()) << x << "," << y;
        }
}

TEST_F(UpscaleTest, RefusesOtherFactorsAndFormats)
{
    const QImage source = pattern({4, 4});
    QImage target(24, 24, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::red);
    // The enlarged 12 x 12 picture would fit the target, so the factor alone is the reason for
    // refusal.
    EXPECT_FALSE(Upscale::into(source, 3, target, {0, 0}, target.rect()));
    EXPECT_FALSE(Upscale::into(source.convertToFormat(QImage::Format_RGB32), 2, target, {0, 0}, target.rect()));
    QImage other(24, 24, QImage::Format_ARGB32);
    EXPECT_FALSE(Upscale::into(source, 2, other, {0, 0}, other.rect()));
    EXPECT_EQ(target.pixel(0, 0), QColor(Qt::red).rgba());
    // Nothing to draw is no failure.
    EXPECT_TRUE(Upscale::into(source, 2, target, {100, 100}, target.rect()));
}

} // namespace
