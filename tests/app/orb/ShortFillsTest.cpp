#include "app/orb/ShortFills.h"

#include "tests/testkit/ImageDifference.h"

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A picture with colour and alpha varying across it, to be drawn turned and filtered.
QImage gradientPicture(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 80 + (x * y) % 176)));
    return image;
}

// A turn with perspective, as the orb's icons are drawn.
QTransform tilted()
{
    QTransform t(0.93, 0.12, 0.0004, -0.15, 0.97, 0.0007, 0, 0, 1);
    return t * QTransform::fromTranslate(20.3, 10.6);
}

QImage background(QSize size, double ratio)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90, 200));
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

// A piece taller than asked is drawn in bands over its rows, each painter in the state of
// the one handed in, and shows the same pixels as the piece painted at once; a short one
// is drawn once on the painter itself.
TEST(ShortFillsTest, TallPiecesComeInBandsWithThePixelsOfOnePiece)
{
    struct Case {
        const char* name;
        double ratio;
        double side; // of the piece, in points
        int mostRows;
        double opacity;
        bool banded;
    };
    const Case kCases[] = {
        { "short, one piece", 1, 60, 95, 1, false },
        { "tall, in bands", 1, 200, 64, 1, true },
        { "tall at twice the pixels, half opaque", 2, 110, 95, 0.5, true },
    };
    const QImage picture = gradientPicture(120);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QSize pixels(static_cast<int>(260 * c.ratio), static_cast<int>(260 * c.ratio));
        const QRectF bounds(0, 0, c.side, c.side);
        auto drawPiece = [&](QPainter& painter) { painter.drawImage(bounds, picture); };
        auto prepare = [&](QPainter& painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setOpacity(c.opacity);
            painter.setTransform(tilted());
        };

        QImage whole = background(pixels, c.ratio);
        {
            QPainter painter(&whole);
            prepare(painter);
            drawPiece(painter);
        }
        QImage pieces = background(pixels, c.ratio);
        int calls = 0;
        bool onThePainter = true;
        bool shortBands = true;
        {
            QPainter painter(&pieces);
            prepare(painter);
            ShortFills::paint(painter, bounds, c.mostRows, [&](QPainter& p) {
                ++calls;
                onThePainter = onThePainter && &p == &painter;
                shortBands = shortBands && p.device()->height() <= c.mostRows;
                drawPiece(p);
            });
            EXPECT_EQ(painter.transform(), tilted());
            EXPECT_EQ(painter.opacity(), c.opacity);
        }
        if (c.banded) {
            EXPECT_GE(calls, 2);
            EXPECT_TRUE(shortBands);
        } else {
            EXPECT_EQ(calls, 1);
            EXPECT_TRUE(onThePainter);
        }
        EXPECT_EQ(ImageDifference::differing(whole, pieces, 0), 0);
    }
}

// On a device that is not a picture (a recording) the piece is drawn once, as it is.
TEST(ShortFillsTest, OtherDevicesDrawThePieceOnce)
{
    QPicture recording;
    QPainter painter(&recording);
    int calls = 0;
    ShortFills::paint(painter, QRectF(0, 0, 10, 500), 64, [&](QPainter& p) {
        ++calls;
        EXPECT_EQ(&p, &painter);
    });
    EXPECT_EQ(calls, 1);
}

// A turn that throws the piece beyond any row a picture holds, or nowhere, neither
// fails nor leaves the piece out where it might show: it is banded across the picture.
TEST(ShortFillsTest, APieceThrownFarOffIsBandedAcrossThePicture)
{
    struct Case {
        const char* name;
        QTransform transform;
    };
    const Case kCases[] = {
        { "far below", QTransform::fromTranslate(0, 1e12) },
        { "nowhere", QTransform::fromTranslate(0, std::numeric_limits<double>::quiet_NaN()) },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QImage picture = background(QSize(50, 100), 1);
        QPainter painter(&picture);
        painter.setTransform(c.transform);
        int calls = 0;
        ShortFills::paint(painter, QRectF(0, 0, 10, 10), 32, [&](QPainter& p) {
            ++calls;
            p.fillRect(QRectF(0, 0, 10, 10), Qt::red);
        });
        EXPECT_EQ(calls, 4); // 100 rows in bands of 32
    }
}
