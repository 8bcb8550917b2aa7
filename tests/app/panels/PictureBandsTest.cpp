#include "app/panels/PictureBands.h"

#include "app/panels/PictureSurface.h"
#include "tests/testkit/ImageDifference.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

QImage picture(QSize size, double ratio)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

// A turned, filtered square across several bands, in a clear border as the orb's turned
// pictures are (whether a pixel on its very edge is filled may go either way in a band).
void drawTurned(QPainter& painter)
{
    QImage square(40, 40, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    for (int y = 2; y < 38; ++y)
        for (int x = 2; x < 38; ++x)
            square.setPixel(x, y, qPremultiply(qRgba(200, 100 + x, 50 + y, 220)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(50, 40);
    painter.rotate(23);
    painter.drawImage(QRectF(-30, -30, 60, 60), square);
}

} // namespace

// Kept bands paint what fresh ones paint (PictureSurface::paintBands), frame after frame
// on the same pictures, and follow a picture that was made anew.
TEST(PictureBandsTest, PaintsAsTheSurfacesBandsOnKeptPictures)
{
    PictureBands bands;
    for (const QSize size : { QSize(120, 100), QSize(120, 100), QSize(150, 130) }) {
        SCOPED_TRACE(size.width());
        QImage expected = picture(size, 1);
        PictureSurface::paintBands(expected, QRect(0, 10, size.width(), 80), 32, drawTurned);
        QImage painted = picture(size, 1);
        std::vector<const QPaintDevice*> devices;
        for (int frame = 0; frame < 2; ++frame) {
            painted.fill(Qt::transparent);
            std::vector<const QPaintDevice*> now;
            bands.paint(painted, QRect(0, 10, size.width(), 80), 32, [&](QPainter& painter) {
                now.push_back(painter.device());
                drawTurned(painter);
            });
            EXPECT_EQ(now.size(), 3u);
            // The second frame paints on the band pictures of the first.
            if (frame == 1) {
                EXPECT_EQ(now, devices);
            }
            devices = now;
        }
        EXPECT_EQ(ImageDifference::differing(expected, painted, 0), 0);
    }
}

// At twice the pixels the bands lie in the picture's points, as the picture does (each
// band's own offset may round a sample differently: a level at most).
TEST(PictureBandsTest, BandsAtTwiceThePixelsDrawInPoints)
{
    PictureBands bands;
    QImage expected = picture(QSize(200, 180), 2);
    {
        QPainter painter(&expected);
        drawTurned(painter);
    }
    QImage painted = picture(QSize(200, 180), 2);
    bands.paint(painted, painted.rect(), 64, drawTurned);
    EXPECT_LE(ImageDifference::worst(expected, painted), 1);
    EXPECT_LT(ImageDifference::differing(expected, painted, 0), 10);
}
