/*
 * Checks CoverBlend's two pixel operations against what QPainter makes of the same shape. The
 * fixture builds the inputs on one small canvas: an antialiased path, its coverage as an image,
 * and gradient pictures. In the first two tests QPainter fills the path with an image brush while
 * CoverBlend works from that path's coverage, and the results must be equal to the last bit. The
 * last test pins the limits: the given area, images of unequal size, and an unsupported format.
 */
#include "app/effects/CoverBlend.h"

#include "tests/testkit/FakeOrbPlatform.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <gtest/gtest.h>

namespace {

class CoverBlendTest : public ::testing::Test {
protected:
    CoverBlendTest() { FakeOrb::application(); }

    static constexpr QSize kSize {72, 56};

    static QImage blank()
    {
        // A new QImage holds uninitialised pixels, so the fill is what makes exact comparisons
        // repeatable.
        QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    // A wobbly shape whose antialiased edge crosses pixels at every coverage, off the grid.
    static QPainterPath shape()
    {
        // The last control point, at y 58.8, lies below the 56 rows, but the curve itself turns
        // back near 52, so the whole shape stays on the canvas.
        QPainterPath path;
        path.moveTo(8.3, 30.7);
        path.cubicTo(10.1, 2.4, 55.6, 4.9, 63.2, 21.3);
        path.lineTo(51.7, 50.2);
        path.quadTo(30.4, 58.8, 8.3, 30.7);
        return path;
    }

    // White in a premultiplied format puts the same value in all four channels, so each pixel is
    // simply the path's coverage from 0 to 255.
    static QImage coverOf(const QPainterPath& path)
    {
        QImage cover = blank();
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, Qt::white);
        return cover;
    }

    // Translucent colours that vary over the picture, as the water's layers do.
    static QImage picture(QColor from, QColor to)
    {
        QImage image = blank();
        QLinearGradient gradient(0, 0, kSize.width(), kSize.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        QPainter p(&image);
        p.fillRect(image.rect(), gradient);
        return image;
    }
};

TEST_F(CoverBlendTest, CuttingALayerToTheCoverageIsFillingTheShapeWithIt)
{
    // The layer as the body is: a radial gradient, clear at its centre.
    QRadialGradient gradient(QPointF(30.5, 24.2), 40);
    // With a radius of 40 the middle stop falls 16 pixels from the centre; corners farther out
    // than 40 keep the last stop's colour.
    gradient.setColorAt(0, QColor(255, 255, 255, 0));
    gradient.setColorAt(0.4, QColor(50, 173, 230, 12));
    gradient.setColorAt(1, QColor(0, 122, 255, 200));
    QImage layer = blank();
    {
        // The inner scope ends the painter before the layer is read as a brush.
        QPainter p(&layer);
        p.fillRect(layer.rect(), gradient);
    }
    QImage expected = blank();
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        // The brush's origin is the canvas origin, so each texture pixel lands on the pixel of the
        // same coordinates, as in the cut.
        p.fillPath(shape(), QBrush(layer));
    }
    QImage actual = layer;
    CoverBlend::cut(actual, coverOf(shape()), actual.rect());
    EXPECT_EQ(actual, expected);
}

TEST_F(CoverBlendTest, LayingATextureThroughTheCoverageIsFillingTheShapeWithItAtAnOpacity)
{
    const QImage under = picture(QColor(20, 90, 160, 40), QColor(200, 255, 255, 180));
    const QImage texture = picture(QColor(175, 82, 222, 140), QColor(50, 173, 230));
    // The inner swirl's opacities run from 0.025 to 0.055; a half and a whole pin the rest.
    for (const double opacity : {0.025, 0.055, 0.5, 1.0}) {
        SCOPED_TRACE(opacity);
        QImage expected = under;
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(opacity);
            p.fillPath(shape(), QBrush(texture));
        }
        QImage actual = under;
        CoverBlend::blend(actual, coverOf(shape()), texture, opacity, actual.rect());
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(CoverBlendTest, PixelsOutsideTheAreaOrTheImagesAreLeftAlone)
{
    const QImage under = picture(QColor(20, 90, 160, 40), QColor(200, 255, 255, 180));
    const QImage texture = picture(QColor(175, 82, 222, 140), QColor(50, 173, 230));
    const QImage cover = coverOf(shape());
    // Covers columns 10 to 39 and rows 12 to 31.
    const QRect area(10, 12, 30, 20);

    QImage cut = under, laid = under;
    CoverBlend::cut(cut, cover, area);
    CoverBlend::blend(laid, cover, texture, 0.5, area);
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            if (!area.contains(x, y)) {
                ASSERT_EQ(cut.pixel(x, y), under.pixel(x, y)) << x << "," << y;
                ASSERT_EQ(laid.pixel(x, y), under.pixel(x, y)) << x << "," << y;
            }
    // Without these two checks, operations that drew nothing would pass the loop above.
    EXPECT_NE(cut, under);
    EXPECT_NE(laid, under);

    // A cover or a texture smaller than the picture limits what is drawn, never read past.
    const QImage small = cover.copy(0, 0, 20, 20);
    QImage clipped = under;
    // The 20 by 20 piece serves first as the texture, then as the cover, on the same image; the
    // block from (20, 20) to the far corner lies beyond it both times and must survive both calls.
    CoverBlend::blend(clipped, cover, small, 1, clipped.rect());
    CoverBlend::cut(clipped, small, clipped.rect());
    EXPECT_EQ(clipped.copy(20, 20, 52, 36), under.copy(20, 20, 52, 36));

    // Another format: nothing.
    QImage other = under.convertToFormat(QImage::Format_RGB32);
    const QImage before = other;
    CoverBlend::cut(other, cover, other.rect());
    CoverBlend::blend(other, cover, texture, 1, other.rect());
    EXPECT_EQ(other, before);
}

} // namespace
