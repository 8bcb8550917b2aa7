/*
 * Checks a conical gradient texture against Qt's painting in two steps. Filling is compared with
 * QConicalGradient within a small tolerance; blending is then compared exactly with QPainter
 * drawing the texture's own filled output, so gradient rounding cannot hide a compositing error.
 * The angle is given on each call, so one texture serves every angle. The last test checks that
 * filling stays within both the requested area and the texture's size.
 */
#include "app/effects/SwirlTexture.h"

#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/ImageDifference.h"

#include <QConicalGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

class SwirlTextureTest : public ::testing::Test {
protected:
    SwirlTextureTest() { FakeOrb::application(); }
};

TEST_F(SwirlTextureTest, LooksLikeQtsConicalGradientAtEveryAngle)
{
    // The first and last stops have the same colour, so the gradient has no jump where the turn
    // closes.
    const QGradientStops stops = {{0, QColor(50, 173, 230)},
                                  {0.25, QColor(255, 45, 85, 102)},
                                  {0.5, QColor(175, 82, 222, 140)},
                                  {0.75, QColor(0, 122, 255, 230)},
                                  {1, QColor(50, 173, 230)}};
    const QSize size(90, 60);
    const QPointF centre(31.3, 22.7);
    const SwirlTexture texture(size, centre, stops);
    // Angles outside one turn must wrap: -150 is the same direction as 210, and 400 the same as
    // 40.
    for (const double degrees : {0.0, 37.5, -150.0, 400.0}) {
        SCOPED_TRACE(degrees);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QConicalGradient gradient(centre, degrees);
            gradient.setStops(stops);
            QPainter p(&expected);
            p.fillRect(expected.rect(), gradient);
        }
        QImage actual(size, QImage::Format_ARGB32_Premultiplied);
        actual.fill(Qt::transparent);
        texture.fill(actual, degrees, actual.rect());
        EXPECT_LE(ImageDifference::worst(actual, expected), 3); // a wrong turn or direction is far off
        // The worst pixel may be 3 levels off, but the average must stay below 1, so a small error
        // spread over the whole image fails too.
        EXPECT_LT(ImageDifference::meanOfWorst(actual, expected), 1.0);
    }
}

TEST_F(SwirlTextureTest, BlendsOverAPictureAsQPainterDoesAtAnOpacity)
{
    const QGradientStops stops = {{0, QColor(50, 173, 230)},
                                  {0.5, QColor(175, 82, 222, 140)},
                                  {1, QColor(50, 173, 230)}};
    const QSize size(64, 40);
    const QPointF centre(20.5, 30.25);
    const SwirlTexture texture(size, centre, stops);
    QImage under(size, QImage::Format_ARGB32_Premultiplied);
    // Gives the picture varied colours and alphas, both clear and opaque among them.
    // Premultiplying keeps each colour channel no greater than its alpha, as the image format
    // requires.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            under.setPixel(x, y, qPremultiply(qRgba((x * 11) % 256, (y * 5) % 256, (x + 2 * y) % 256, (x * 7 + y * 3) % 256)));
    // A width of 57 is 14 groups of four and one pixel over, so each row also exercises the
    // leftover path.
    const QRect area(3, 2, 57, 31); // not a multiple of the four pixels done at once
    // QPainter cuts the opacity down to 256ths: 0.031 and 0.033 round alike but cut apart.
    for (const double opacity : {0.025, 0.031, 0.033, 0.055, 0.3, 1.0, 0.0}) {
        SCOPED_TRACE(opacity);
        QImage swirl(size, QImage::Format_ARGB32_Premultiplied);
        swirl.fill(Qt::transparent);
        texture.fill(swirl, 75, swirl.rect());
        QImage expected = under.copy();
        {
            QPainter p(&expected);
            p.setOpacity(opacity);
            // The brush pattern starts at the image's origin, not the area's corner, so swirl
            // pixel (x, y) lands on picture pixel (x, y), as in blend.
            p.fillRect(area, QBrush(swirl));
        }
        QImage actual = under.copy();
        texture.blend(actual, 75, opacity, area);
        // Compares whole images, so a pixel changed outside the area fails as well.
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(SwirlTextureTest, FillsOnlyTheAreaInsideItsSize)
{
    const SwirlTexture texture({20, 20}, {10, 10}, {{0, Qt::white}, {1, Qt::blue}});
    QImage out(30, 30, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::red);
    // Area and texture overlap only from 15 to 19 both ways.
    texture.fill(out, 10, QRect(15, 15, 15, 15));
    EXPECT_NE(out.pixel(16, 16), QColor(Qt::red).rgba());
    EXPECT_EQ(out.pixel(14, 14), QColor(Qt::red).rgba());
    EXPECT_EQ(out.pixel(25, 25), QColor(Qt::red).rgba()); // beyond the texture's size
}

} // namespace
