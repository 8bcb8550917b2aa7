#include "app/effects/AbsorbPicture.h"

#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/ImageDifference.h"

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

QImage cleared(QSize size, QColor colour = Qt::transparent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class AbsorbPictureTest : public ::testing::Test {
protected:
    AbsorbPictureTest() { FakeOrb::application(); }

    void save(const QImage& image, const char* name)
    {
        // Over a dark desktop colour, so that the pale water shows when looked at.
        QImage shown = cleared(image.size(), QColor(30, 34, 44));
        QPainter(&shown).drawImage(0, 0, image);
        shown.save(QString(SORVANE_BINARY_DIR) + "/" + name);
    }
};

TEST_F(AbsorbPictureTest, SoftLayersAreDrawnSmallOverLargeWindows)
{
    EXPECT_EQ(AbsorbPicture({1920, 1080}, {700, 500}).reduction(), 4);
    EXPECT_EQ(AbsorbPicture({640, 400}, {10, 10}).reduction(), 2);
    EXPECT_EQ(AbsorbPicture({300, 300}, {150, 150}).reduction(), 1);
    EXPECT_EQ(AbsorbPicture({8000, 100}, {10, 10}).reduction(), 8);
}

TEST_F(AbsorbPictureTest, APartShowsThePixelsOfTheWhole)
{
    // A window reaching off the screen: the part drawn matches the same part of the whole.
    const QSize whole(900, 600);
    const QPointF touch(700, 120);
    for (const QRect part : {QRect(500, 0, 400, 300), QRect(3, 5, 333, 222), QRect(0, 0, 900, 600)}) {
        SCOPED_TRACE(part.x());
        AbsorbPicture full(whole, touch);
        AbsorbPicture cut(whole, touch, part);
        ASSERT_TRUE(QRect(cut.origin(), cut.size()).contains(part));
        for (const double t : {0.1, 0.4, 0.7, 0.95}) {
            SCOPED_TRACE(t);
            QImage a = cleared(whole), b = cleared(cut.size());
            {
                QPainter p(&a);
                full.paint(p, t);
            }
            {
                QPainter p(&b);
                cut.paint(p, t);
            }
            const QImage same = a.copy(QRect(cut.origin(), cut.size()));
            EXPECT_LT(ImageDifference::mean(same, b), 1.0);
        }
    }
    // A part outside the rectangle draws nothing and holds nothing.
    AbsorbPicture none(whole, touch, QRect(2000, 0, 10, 10));
    EXPECT_TRUE(none.size().isEmpty());
}

TEST_F(AbsorbPictureTest, CoversTheWindowInsideItsRoundedCorners)
{
    AbsorbPicture picture({640, 400}, {220, 60});
    QImage image = cleared({640, 400});
    {
        QPainter p(&image);
        picture.paint(p, 0.56);
    }
    save(image, "absorb-picture-0.56.png");
    // Water everywhere, the far corner too, but not outside the 14-point corners.
    EXPECT_GT(qAlpha(image.pixel(620, 380)), 0);
    EXPECT_GT(qAlpha(image.pixel(320, 200)), 0);
    for (const QPoint corner : {QPoint(0, 0), QPoint(639, 0), QPoint(639, 399), QPoint(0, 399)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_GT(qAlpha(image.pixel(14, 14)), 0);
    // The swirl tints it: not one flat colour.
    EXPECT_NE(image.pixel(420, 200), image.pixel(220, 300));
}

TEST_F(AbsorbPictureTest, EarlyOnlyTheBlobAndTheRingAreDrawn)
{
    AbsorbPicture picture({640, 400}, {220, 200});
    QImage image = cleared({640, 400}, Qt::red);
    {
        QPainter p(&image);
        picture.paint(p, 0.05);
    }
    EXPECT_NE(image.pixel(220, 200), QColor(Qt::red).rgba()); // the blob at the touch
    EXPECT_EQ(image.pixel(630, 390), QColor(Qt::red).rgba()); // far beyond the ring: untouched
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::red).rgba());
}

TEST_F(AbsorbPictureTest, WrittenPixelsAndAPaintedImageAgree)
{
    // Painters that cannot be written through get the frame as an image: a picture recorder,
    // and a raster image of straight (not premultiplied) alpha, which takes it a band of rows
    // at a time. Each picture draws a frame that grows to cover the rectangle and one that
    // draws back, so its reused image holds the larger frame's pixels when the smaller one
    // is drawn.
    AbsorbPicture written({480, 300}, {100, 250});
    AbsorbPicture recorded({480, 300}, {100, 250});
    AbsorbPicture straight({480, 300}, {100, 250});
    for (const double t : {0.2, 0.56, 0.9}) {
        SCOPED_TRACE(t);
        QImage direct = cleared({480, 300});
        {
            QPainter p(&direct);
            written.paint(p, t);
        }
        QPicture recording;
        {
            QPainter p(&recording);
            recorded.paint(p, t);
        }
        QImage replayed = cleared({480, 300});
        {
            QPainter p(&replayed);
            recording.play(&p);
        }
        EXPECT_LE(ImageDifference::worst(direct, replayed), 2);

        QImage unpremultiplied({480, 300}, QImage::Format_ARGB32);
        unpremultiplied.fill(Qt::transparent);
        {
            QPainter p(&unpremultiplied);
            straight.paint(p, t);
        }
        const QImage banded = unpremultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_LE(ImageDifference::worst(direct, banded), 2);
        EXPECT_LT(ImageDifference::mean(direct, banded), 1);
    }
}

TEST_F(AbsorbPictureTest, WritesOnlyInsideThePaintersClipAndOffset)
{
    AbsorbPicture picture({200, 160}, {100, 80});
    QImage image = cleared({400, 300}, Qt::red);
    {
        QPainter p(&image);
        p.translate(50, 40);
        p.setClipRect(QRect(0, 0, 100, 160)); // the left half of the rectangle
        picture.paint(p, 0.56);
    }
    EXPECT_NE(image.pixel(100, 120), QColor(Qt::red).rgba());
    EXPECT_EQ(image.pixel(200, 120), QColor(Qt::red).rgba()); // right half: clipped away
    EXPECT_EQ(image.pixel(20, 20), QColor(Qt::red).rgba());   // outside the rectangle
    EXPECT_EQ(qAlpha(image.pixel(50, 40)), 0);                // its cut corner is clear
}

TEST_F(AbsorbPictureTest, RepaintingWhatTwoFramesCoverGivesTheWholeFrame)
{
    // A window's pixels written straight: the next frame clears only where the last one
    // reached beyond it and draws within both; it must equal that frame drawn on a clear window.
    const QSize size(640, 400);
    AbsorbPicture picture(size, {220, 60});
    QImage window = cleared(size);
    double last = 0;
    {
        QPainter p(&window);
        picture.paint(p, last);
    }
    // Growing, covering, drawing back (the area shrinks), and the last frame.
    for (const double t : {1 / 60.0, 0.1, 0.3, 0.56, 0.7, 0.8, 0.9, 59 / 60.0}) {
        SCOPED_TRACE(t);
        const QRect now = picture.area(t);
        const QRegion changed = QRegion(picture.area(last)) | now;
        {
            QPainter p(&window);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : changed - now)
                p.fillRect(rect, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setClipRegion(changed);
            picture.paint(p, t);
        }
        QImage whole = cleared(size);
        {
            QPainter p(&whole);
            picture.paint(p, t);
        }
        int differing = 0;
        QRect where;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (window.pixel(x, y) != whole.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        EXPECT_EQ(differing, 0) << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
        last = t;
    }
    EXPECT_LT(picture.area(0.05).width(), 300);
    EXPECT_EQ(picture.area(0.56), QRect(QPoint(0, 0), size));
}

TEST_F(AbsorbPictureTest, AnEmptyRectangleDrawsNothing)
{
    AbsorbPicture picture({0, 0}, {0, 0});
    QImage image = cleared({10, 10}, Qt::red);
    QPainter p(&image);
    picture.paint(p, 0.5);
    p.end();
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::red).rgba());
}

} // namespace
