/*
 * Checks two promises of OrbLayerPictures::reach: that it returns the right rectangle, and that
 * drawing only that rectangle loses nothing. The first test sets single pixels on a clear picture
 * and compares rectangles. The second feeds the reach of an antialiased ellipse into a draw of
 * that part alone and compares it with a draw of the whole picture.
 */
#include "app/orb/OrbLayerPictures.h"

#include "tests/testkit/ImageDifference.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A new QImage holds uninitialised pixels, so without the fill stray values would count as
// covered.
QImage clearPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// The reach: the pixels not wholly clear, with one pixel round them, within the picture.
TEST(OrbLayerPicturesTest, ReachIsTheCoveredPixelsWithAClearPixelRoundThem)
{
    struct Case {
        const char* name;
        std::vector<QPoint> covered;
        QRgb value;
        QRect reach;
    };
    // The border is cut at the picture's edge. In the 20 by 12 picture, pixel (19, 11) would reach
    // to 20 and 12, so its rectangle keeps only columns 18 to 19 and rows 10 to 11.
    const Case kCases[] = {
        { "clear", {}, 0, QRect() },
        { "one pixel inside", { { 5, 7 } }, qRgba(10, 10, 10, 10), QRect(4, 6, 3, 3) },
        { "at the corner", { { 0, 0 } }, qRgba(0, 0, 0, 255), QRect(0, 0, 2, 2) },
        { "at the far corner", { { 19, 11 } }, qRgba(0, 0, 0, 1), QRect(18, 10, 2, 2) },
        { "two apart", { { 3, 2 }, { 12, 9 } }, qRgba(50, 0, 0, 50), QRect(2, 1, 12, 10) },
        // Colour without alpha still adds to what lies under it.
        { "colour without alpha", { { 8, 8 } }, qRgba(1, 0, 0, 0), QRect(7, 7, 3, 3) },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QImage image = clearPicture(QSize(20, 12));
        for (const QPoint p : c.covered)
            image.setPixel(p, c.value);
        EXPECT_EQ(OrbLayerPictures::reach(image), c.reach);
    }
}

// Drawn through a turn with perspective and smooth filtering, the reach alone leaves the
// same pixels as the whole picture, its clear rest included, at any opacity.
TEST(OrbLayerPicturesTest, DrawingTheReachAloneGivesThePixelsOfTheWholePicture)
{
    QImage picture = clearPicture(QSize(90, 70));
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 90, 230));
        p.drawEllipse(QRectF(23.5, 14.25, 31, 40));
    }
    const QRect reach = OrbLayerPictures::reach(picture);
    // Guards against an empty proof: a reach as large as the picture would make both draws the
    // same. The ellipse needs about 34 by 43 pixels, well under half of 90 by 70.
    ASSERT_LT(reach.width() * reach.height(), picture.width() * picture.height() / 2);
    const QRectF target(3.7, 5.1, 45, 35);
    // Both factors are 0.5 here (45 / 90 and 35 / 70), so part puts each source pixel where the
    // full draw puts it.
    const double kx = target.width() / picture.width(), ky = target.height() / picture.height();
    const QRectF part(target.x() + reach.x() * kx, target.y() + reach.y() * ky, reach.width() * kx,
                      reach.height() * ky);
    for (const double opacity : { 1.0, 0.3 }) {
        SCOPED_TRACE(opacity);
        auto draw = [&](bool partOnly) {
            QImage out(80, 70, QImage::Format_ARGB32_Premultiplied);
            // A half-clear, coloured ground shows up blending errors that an empty one could hide.
            out.fill(QColor(20, 120, 40, 160));
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setOpacity(opacity);
            p.setTransform(QTransform(1.1, 0.2, 0.002, -0.1, 1.2, 0.003, 8, 4, 1));
            if (partOnly)
                p.drawImage(part, picture, QRectF(reach));
            else
                p.drawImage(target, picture);
            return out;
        };
        EXPECT_EQ(ImageDifference::differing(draw(false), draw(true), 0), 0);
    }
}
