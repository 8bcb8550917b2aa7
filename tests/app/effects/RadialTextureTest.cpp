/*
 * Checks a radial gradient texture against Qt's own QRadialGradient, then checks which pixels it
 * may touch. A texture is built once from a size, centre and colour stops, and the radius is
 * passed only on filling, so one object serves the whole list of radii in each test. The fixture
 * calls FakeOrb::application() before each test body and holds the stops both tests share.
 */
#include "app/effects/RadialTexture.h"

#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/ImageDifference.h"

#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

class RadialTextureTest : public ::testing::Test {
protected:
    RadialTextureTest() { FakeOrb::application(); }

    const QGradientStops stops = {{0, QColor(255, 255, 255, 0)},
                                  {1 / 3.0, QColor(50, 173, 230, 10)},
                                  {2 / 3.0, QColor(50, 173, 230, 36)},
                                  {1, QColor(0, 122, 255, 26)}};
};

TEST_F(RadialTextureTest, GivesQPaintersPixelsAtEveryRadius)
{
    const QSize size(120, 70);
    const QPointF centre(41.3, 52.8);
    const RadialTexture texture(size, centre, stops);
    // Inside the gradient, at its end, and far beyond it (padded).
    for (const double radius : {1.0, 9.5, 37.25, 64.0, 500.0}) {
        SCOPED_TRACE(radius);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QRadialGradient gradient(centre, radius);
            gradient.setStops(stops);
            QPainter p(&expected);
            p.fillRect(expected.rect(), gradient);
        }
        QImage actual(size, QImage::Format_ARGB32_Premultiplied);
        // Starts red, unlike the transparent expected image, so a pixel that fill skips or blends
        // over instead of replacing shows up as a difference.
        actual.fill(Qt::red);
        texture.fill(actual, radius, actual.rect());
        // A pixel on the border between two entries of the table may take the other.
        EXPECT_LE(ImageDifference::worst(actual, expected), 1);
        // For 120 by 70 pixels the bound is 84: fewer than 84 of the 8400 may differ at all, and
        // those by one level at most.
        EXPECT_LT(ImageDifference::differing(actual, expected, 0), size.width() * size.height() / 100);
    }
}

TEST_F(RadialTextureTest, WritesOnlyTheAreaInsideItsSizeWhateverTheRadius)
{
    const RadialTexture texture({20, 20}, {10, 10}, stops);
    QImage out(30, 30, QImage::Format_ARGB32_Premultiplied);
    // Zero, negative, NaN and infinite radii must still overwrite the red inside the area, and
    // must not widen what is written.
    for (const double radius : {5.0, 0.0, -3.0, std::nan(""), static_cast<double>(INFINITY)}) {
        SCOPED_TRACE(radius);
        out.fill(Qt::red);
        // The area spans 15 to 29 both ways and the texture ends at 19, so only 15 to 19 may
        // change: (16, 16) lies in both, (14, 14) before the area.
        texture.fill(out, radius, QRect(15, 15, 15, 15));
        EXPECT_NE(out.pixel(16, 16), QColor(Qt::red).rgba());
        EXPECT_EQ(out.pixel(14, 14), QColor(Qt::red).rgba());
        EXPECT_EQ(out.pixel(25, 25), QColor(Qt::red).rgba()); // beyond the texture's size
    }
}

} // namespace
