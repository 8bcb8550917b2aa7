#include "app/orb/WaterStack.h"

#include "app/orb/WaterPictures.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/ImageDifference.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr QSizeF kOrb(112.2, 112.2);

// Keeps each bake until the test runs it, on the main thread.
class HeldBaker final : public WaterBaker {
public:
    struct Job {
        double level;
        QSizeF size;
        double scale;
        Done done;
    };
    void submit(double level, QSizeF size, double scale, QObject*, Done done) override
    {
        jobs.push_back({ level, size, scale, std::move(done) });
    }
    void run(std::size_t index)
    {
        Job& job = jobs.at(index);
        job.done(WaterPictures::bake(job.level, job.size, job.scale));
    }
    void runLast() { run(jobs.size() - 1); }
    std::vector<Job> jobs;
};

class WaterStackTest : public ::testing::Test {
protected:
    WaterStackTest() { FakeOrb::application(); }
    FakeTimeSource time;
    HeldBaker baker;
    WaterStack water { time, baker };
};

} // namespace

TEST_F(WaterStackTest, ConfigureHandsTheRestLevelToTheBakerFirstAndTheOthersLater)
{
    int shownChanges = 0;
    const Connection shown = water.shownChanged.connect([&] { ++shownChanges; });
    water.configure(QSizeF(1, 112.2), 1);
    EXPECT_EQ(water.scale(), 0); // too narrow: nothing
    water.configure(kOrb, 1);
    // Nothing is baked on the caller's thread: the rest level waits for the baker.
    ASSERT_EQ(baker.jobs.size(), 1u);
    EXPECT_EQ(baker.jobs[0].level, 0.16);
    EXPECT_TRUE(water.isBaking(0.16));
    EXPECT_FALSE(water.hasLevel(0.16));
    EXPECT_EQ(water.wavesIndex(time.mediaTime()), std::nullopt);
    EXPECT_EQ(water.shownLevel(), 0.16);
    EXPECT_EQ(shownChanges, 0);
    baker.run(0);
    EXPECT_TRUE(water.hasLevel(0.16));
    EXPECT_NE(water.wavesIndex(time.mediaTime()), std::nullopt);
    EXPECT_EQ(shownChanges, 1);

    time.advance(4);
    ASSERT_EQ(baker.jobs.size(), 2u);
    EXPECT_EQ(baker.jobs[1].level, 0.45);
    EXPECT_TRUE(water.isBaking(0.45));
    time.advance(3);
    ASSERT_EQ(baker.jobs.size(), 3u);
    EXPECT_EQ(baker.jobs[2].level, 1.0);
    baker.run(1);
    EXPECT_TRUE(water.hasLevel(0.45));
    EXPECT_FALSE(water.isBaking(0.45));
    EXPECT_EQ(shownChanges, 1); // a level that does not show changes nothing shown

    // The same size again changes nothing: the installed level stays.
    water.configure(kOrb, 1);
    EXPECT_TRUE(water.hasLevel(0.45));
    EXPECT_EQ(baker.jobs.size(), 3u);
}

TEST_F(WaterStackTest, WithoutABakedLevelTheSpecksAndTopStillShow)
{
    water.configure(kOrb, 1);
    QImage image(113, 113, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        water.paint(painter, time.mediaTime());
    }
    // No waves: the deep water is clear, the top's highlight and rim are drawn.
    EXPECT_LT(qAlpha(image.pixel(56, 95)), 60);
    QImage clear(113, 113, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_GT(ImageDifference::differing(image, clear, 8), 100);
    // A bake for a size that has gone since is dropped, and asks for no repaint.
    int shownChanges = 0;
    const Connection shown = water.shownChanged.connect([&] { ++shownChanges; });
    water.configure(kOrb, 2);
    baker.run(0);
    EXPECT_FALSE(water.hasLevel(0.16));
    EXPECT_EQ(shownChanges, 0);
    baker.runLast();
    EXPECT_TRUE(water.hasLevel(0.16));
    EXPECT_EQ(shownChanges, 1);
}

TEST_F(WaterStackTest, LevelIsChosenByNearnessAndBakedWhenFirstAskedFor)
{
    water.configure(kOrb, 1);
    baker.run(0);
    water.setLevel(0.9);
    ASSERT_EQ(baker.jobs.size(), 2u);
    EXPECT_EQ(baker.jobs[1].level, 1.0);
    EXPECT_EQ(water.shownLevel(), 0.16); // keeps showing until the bake is in
    water.setLevel(0.95);
    EXPECT_EQ(baker.jobs.size(), 2u); // not baked twice at once
    baker.run(1);
    water.setLevel(0.9);
    EXPECT_EQ(water.shownLevel(), 1.0);
    water.setLevel(0.3);
    EXPECT_EQ(water.shownLevel(), 0.16);
    // The timer's prepare finds the level already there.
    time.advance(7);
    EXPECT_EQ(baker.jobs.size(), 3u);
    EXPECT_EQ(baker.jobs[2].level, 0.45);
}

TEST_F(WaterStackTest, BakeArrivingForAnOldSizeIsDropped)
{
    water.configure(kOrb, 1);
    baker.run(0);
    water.setLevel(0.45);
    ASSERT_EQ(baker.jobs.size(), 2u);
    water.configure(kOrb, 2); // the window moved to a denser screen
    ASSERT_EQ(baker.jobs.size(), 3u); // the rest level, for the new scale
    baker.run(1);
    EXPECT_FALSE(water.hasLevel(0.45));
    EXPECT_EQ(water.shownLevel(), 0.16);
    // Asked again, it bakes anew for the current scale.
    water.setLevel(0.45);
    ASSERT_EQ(baker.jobs.size(), 4u);
    EXPECT_EQ(baker.jobs[3].scale, 2);
    baker.run(3);
    EXPECT_TRUE(water.hasLevel(0.45));
}

TEST_F(WaterStackTest, RingsTurnOnTheirOwnAndStopWhereTheyShow)
{
    water.configure(kOrb, 1);
    water.update(0.1, 3);
    const double before = water.ringAngle(0, time.mediaTime());
    water.startTurning(0.0005, 3); // too slow for any ring
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(water.isTurning(i));

    water.startTurning(0.18, 3);
    EXPECT_TRUE(water.isTurning(0));
    EXPECT_EQ(water.ringAngle(0, time.mediaTime()), before);
    time.advance(2.5);
    const double shown = water.ringAngle(0, time.mediaTime());
    EXPECT_NE(shown, before);
    water.stopTurning(3);
    EXPECT_FALSE(water.isTurning(0));
    EXPECT_DOUBLE_EQ(water.ringAngle(0, time.mediaTime()), shown);
    // The next frame continues from there.
    water.update(0.1, 3);
    EXPECT_DOUBLE_EQ(water.ringAngle(0, time.mediaTime()), shown);
    water.update(0.1, 3.1);
    EXPECT_NEAR(water.ringAngle(0, time.mediaTime()), shown - 0.1 * WaterLevels::ringSpeed(0.2 * 54.4, 54.4), 1e-9);
}

TEST_F(WaterStackTest, LoopOfPicturesClosesWithoutASeam)
{
    const auto frames = WaterPictures::bake(0.45, kOrb, 1);
    ASSERT_EQ(frames.size(), 72u);
    EXPECT_EQ(frames[0].size(), QSize(113, 113));
    // What frame 72 would be equals frame 0.
    EXPECT_LT(ImageDifference::differing(WaterPictures::frame(0.45, kOrb, 1, 6.0), frames[0], 2), 3);
    EXPECT_GT(ImageDifference::differing(frames[36], frames[0], 2), 100); // and it does move
    EXPECT_TRUE(WaterPictures::bake(0.45, QSizeF(0, 0), 1).empty());
    EXPECT_TRUE(WaterPictures::bake(0.45, kOrb, 0).empty());
}

TEST_F(WaterStackTest, PaintsInsideTheCircleOnly)
{
    water.configure(kOrb, 1);
    baker.runLast();
    QImage image(113, 113, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        water.paint(painter, time.mediaTime());
    }
    image.save(QStringLiteral(SORVANE_BINARY_DIR "/water.png"));
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(110, 110)), 0);
    EXPECT_GT(qAlpha(image.pixel(56, 95)), 60); // deep water
    EXPECT_GT(qBlue(image.pixel(56, 95)), qRed(image.pixel(56, 95)));

    // Tilted and turned, under a caller's clip: still only the circle, and only the clip.
    water.update(0.5, 2.0);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setClipRect(QRect(0, 0, 113, 60));
        water.paint(painter, time.mediaTime());
    }
    for (const QPoint corner : {QPoint(3, 3), QPoint(109, 3), QPoint(6, 20)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_GT(qAlpha(image.pixel(56, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(56, 95)), 0); // below the clip
}

TEST_F(WaterStackTest, AtTwiceTheScaleThePicturesLieWhereTheyDoAtOnce)
{
    // Turned rings, so that a ring's picture drawn at the wrong place or size shows.
    auto paintAt = [&](double scale) {
        WaterStack stack(time, baker);
        stack.configure(kOrb, scale);
        baker.runLast();
        stack.update(0.5, 2.0);
        QImage image(static_cast<int>(113 * scale), static_cast<int>(113 * scale), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        stack.paint(painter, time.mediaTime());
        painter.end();
        image.setDevicePixelRatio(1);
        return image.scaled(113, 113, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage once = paintAt(1);
    const QImage twice = paintAt(2);
    // The two scales' soft edges differ in a few dozen pixels; a ring's specks drawn at half
    // size or in the wrong place differ in hundreds.
    EXPECT_LT(ImageDifference::differing(once, twice, 24), 160);
}

// The water painted at `now` with the turned rings blended by the stack itself (the
// painter has no clip), or by QPainter (a clip over the whole picture, which the stack
// leaves to QPainter), over a backdrop so that the blend shows.
QImage paintedWater(const WaterStack& water, double now, double scale, QPointF offset, bool byQPainter, double shrink = 1)
{
    QImage image(static_cast<int>(std::ceil(113 * scale)), static_cast<int>(std::ceil(96 * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(20, 60, 140, 200));
    QPainter painter(&image);
    if (byQPainter)
        painter.setClipRect(QRectF(-10, -10, 200, 200));
    painter.translate(offset);
    // Shrunk about the middle, as the orb while a drop is pulled out.
    painter.translate(kOrb.width() / 2, kOrb.height() / 2);
    painter.scale(shrink, shrink);
    painter.translate(-kOrb.width() / 2, -kOrb.height() / 2);
    water.paintSurface(painter, now);
    return image;
}

TEST_F(WaterStackTest, RingsBlendedDirectlyMatchQPainter)
{
    struct Case {
        double scale;
        QPointF offset; // as a band of a view paints it: the square a fraction off, rows above
        double seconds; // into the free turn
        double shrink;
    };
    const Case cases[] = {
        { 1, QPointF(0, 0), 0, 1 },
        { 1, QPointF(-0.1, -0.1), 3.7, 1 },
        { 1, QPointF(-0.1, -64.1), 11.3, 1 },
        { 2, QPointF(-0.1, -32.1), 5.2, 1 },
        { 1.5, QPointF(0.4, -20), 23.9, 1 },
        { 1, QPointF(-0.1, -0.1), 1.9, 0.94 },
        { 2, QPointF(-0.1, -32.1), 7.1, 0.94 },
    };
    for (const Case& c : cases) {
        WaterStack stack(time, baker);
        stack.configure(kOrb, c.scale);
        stack.startTurning(0.18, 1.3);
        // Every ring round a whole turn and more, at angles that fall between pixels.
        for (int k = 0; k < 40; ++k) {
            const double now = time.mediaTime() + c.seconds + 4.73 * k;
            const QImage direct = paintedWater(stack, now, c.scale, c.offset, false, c.shrink);
            const QImage reference = paintedWater(stack, now, c.scale, c.offset, true, c.shrink);
            if (k == 0) {
                const QString name = QStringLiteral(SORVANE_BINARY_DIR "/specks-%1-%2-%3").arg(c.scale).arg(c.seconds).arg(c.shrink);
                direct.save(name + QStringLiteral("-direct.png"));
                reference.save(name + QStringLiteral("-qpainter.png"));
            }
            // The same filter and blend: a few levels at most where a sample point rounds
            // the other way, a twentieth of a level on average (a ring misplaced by a pixel,
            // or a speck's pixel left out, differs by tens of levels).
            EXPECT_LE(ImageDifference::worst(direct, reference), 6) << c.scale << " " << c.seconds << " " << k;
            EXPECT_LT(ImageDifference::mean(direct, reference), 0.05) << c.scale << " " << c.seconds << " " << k;
        }
        // And the specks are there: the picture differs from the water without them.
        const double now = time.mediaTime() + c.seconds;
        EXPECT_GT(ImageDifference::differing(paintedWater(stack, now, c.scale, c.offset, false, c.shrink),
                            paintedWater(stack, now + 2, c.scale, c.offset, false, c.shrink), 8),
                  20);
    }
}

TEST_F(WaterStackTest, ThreadBakerHandsTheFramesBackOnTheMainThread)
{
    ThreadWaterBaker real;
    QObject context;
    std::vector<QImage> frames;
    Qt::HANDLE thread = nullptr;
    real.submit(1.0, kOrb, 1, &context, [&](std::vector<QImage> baked) {
        frames = std::move(baked);
        thread = QThread::currentThreadId();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frames.empty(); }, 20000));
    EXPECT_EQ(frames.size(), 72u);
    EXPECT_EQ(thread, QThread::currentThreadId());
}
