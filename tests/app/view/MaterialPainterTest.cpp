/*
 * Paints each material into a transparent premultiplied image, then reads single pixels back and
 * checks them against ranges of alpha and colour, so small rendering differences do not matter.
 * The last test needs no painting: it pins entries of the colour table, the text styles' alpha and
 * the handling of channels out of range.
 */
#include "app/view/MaterialPainter.h"

#include "app/view/SystemColors.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(MaterialPainterTest, GlassIsTintedTranslucentAndStaysInsideItsShape)
{
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainterPath circle;
    circle.addEllipse(QRectF(5, 5, 50, 50));
    QPainter p(&image);
    MaterialPainter::paintGlass(p, circle, SystemColors::cyan(0.22));
    p.end();
    // (2, 2) lies about 40 pixels from the centre (30, 30) of a circle of radius 25, so paint
    // there would have spilled.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    const QColor centre = image.pixelColor(30, 40);
    EXPECT_GT(centre.alpha(), 60);
    EXPECT_LT(centre.alpha(), 230);
    EXPECT_GT(centre.blue(), centre.red()); // the cyan shows
    // The highlight is brighter toward the top left.
    EXPECT_GT(image.pixelColor(20, 16).alpha(), image.pixelColor(40, 46).alpha());
}

TEST(MaterialPainterTest, RegularIsMilkyLight)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainterPath square;
    square.addRect(QRectF(0, 0, 20, 20));
    QPainter p(&image);
    MaterialPainter::paintRegular(p, square);
    p.end();
    const QColor c = image.pixelColor(10, 10);
    EXPECT_GT(c.alpha(), 180);
    EXPECT_GT(c.lightness(), 230);
}

TEST(SystemColorsTest, TableAndTextStyles)
{
    EXPECT_EQ(SystemColors::blue(), QColor(0, 122, 255));
    EXPECT_EQ(SystemColors::red(), QColor(255, 59, 48));
    EXPECT_EQ(SystemColors::cyan(), QColor(50, 173, 230));
    EXPECT_NEAR(SystemColors::cyan(0.22).alphaF(), 0.22, 0.005);
    EXPECT_NEAR(SystemColors::secondary(QColor(15, 23, 34)).alphaF(), 0.5, 0.005);
    EXPECT_NEAR(SystemColors::tertiary(QColor(15, 23, 34)).alphaF(), 0.26, 0.005);
    // Channels clamp to 0..255: 300 gives 255 and -4 gives 0. The alpha of 7 clamps to 1, hence an
    // opaque expected colour.
    EXPECT_EQ(SystemColors::rgb(300, -4, 20, 7), QColor(255, 0, 20));
}

} // namespace
