#include "app/effects/RowBands.h"

#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/ImageDifference.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Translucent, antialiased, gradient-filled and stroked: what a seam, a band drawn twice or
// a row left out would show in.
void scene(QPainter& p)
{
    QPainterPath blob;
    blob.addEllipse(QPointF(61, 47), 52.5, 38.25);
    QLinearGradient fill(0, 0, 0, 100);
    fill.setColorAt(0, QColor(20, 200, 255, 40));
    fill.setColorAt(1, QColor(40, 60, 255, 120));
    p.fillPath(blob, fill);
    p.setPen(QPen(QColor(255, 255, 255, 180), 2.2));
    p.drawLine(QPointF(3.3, 90.6), QPointF(117.1, 4.2));
    p.drawPath(blob);
}

QImage blank()
{
    QImage image(121, 99, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(RowBandsTest, DrawingInBandsMatchesDrawingAtOnce)
{
    FakeOrb::application();
    QImage whole = blank();
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        scene(p);
    }
    // Bands that divide the rows evenly, that leave a short last band, of one row, and
    // taller than the image.
    for (const int rows : {1, 7, 16, 33, 99, 500}) {
        SCOPED_TRACE(rows);
        QImage banded = blank();
        RowBands::paint(banded, banded.rect(), scene, rows);
        // Edge coverage may differ by a few levels where a band's edge cuts a curve; a band
        // drawn twice or a row left out differs by far more.
        EXPECT_LE(ImageDifference::worst(whole, banded), 6);
    }
}

TEST(RowBandsTest, ScaledImagesAreDrawnInTheirLogicalCoordinates)
{
    FakeOrb::application();
    QImage whole(242, 198, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    whole.setDevicePixelRatio(2);
    QImage banded = whole.copy();
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        scene(p);
    }
    RowBands::paint(banded, banded.rect(), [](QPainter& p) {
        EXPECT_DOUBLE_EQ(p.device()->devicePixelRatioF(), 2);
        scene(p);
    }, 16);
    EXPECT_LE(ImageDifference::worst(whole, banded), 6);
}

TEST(RowBandsTest, CopiesReplaceTheAreaAlone)
{
    FakeOrb::application();
    QImage picture(242, 198, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(QColor(10, 20, 30, 40));
    QImage target(242, 198, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        RowBands::copy(p, picture, QRect(10, 5, 50, 37), 16);
    }
    target.setDevicePixelRatio(1);
    EXPECT_EQ(target.pixel(20, 10), picture.pixel(20, 10)) << "replaced, not drawn over";
    EXPECT_EQ(target.pixel(119, 83), picture.pixel(119, 83));
    EXPECT_EQ(target.pixel(19, 10), QColor(Qt::white).rgba());
    EXPECT_EQ(target.pixel(20, 84), QColor(Qt::white).rgba());
}

TEST(RowBandsTest, OnlyTheAreasRowsAreDrawn)
{
    FakeOrb::application();
    QImage image = blank();
    int calls = 0;
    RowBands::paint(image, QRect(10, 20, 50, 40), [&](QPainter& p) {
        ++calls;
        p.fillRect(QRect(0, 0, 121, 99), Qt::red);
    }, 16);
    EXPECT_EQ(calls, 3); // rows 20-35, 36-51, 52-59
    EXPECT_EQ(image.pixel(5, 19), 0u);
    EXPECT_EQ(image.pixel(5, 20), QColor(Qt::red).rgba()); // whole rows, across the width
    EXPECT_EQ(image.pixel(100, 59), QColor(Qt::red).rgba());
    EXPECT_EQ(image.pixel(5, 60), 0u);

    // Outside the image, or an image it cannot draw into: nothing.
    calls = 0;
    RowBands::paint(image, QRect(0, 200, 10, 10), [&](QPainter&) { ++calls; });
    QImage indexed(10, 10, QImage::Format_Indexed8);
    RowBands::paint(indexed, indexed.rect(), [&](QPainter&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
