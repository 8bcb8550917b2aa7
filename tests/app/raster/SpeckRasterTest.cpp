#include "app/raster/SpeckRaster.h"

#include "tests/testkit/ImageDifference.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kSide = 40; // the specks' square, in points

// A ring of faint white specks round the middle of a square of `kSide` points, `ratio`
// pixels a point, with a clear pixel round what it covers, as the water's rings are.
QImage ringOfSpecks(double ratio)
{
    const int pixels = static_cast<int>(std::ceil(kSide * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 23; ++k) {
        // Spread over a band of radii and angles that fall between pixels.
        const double angle = k * 2.39996;
        const double radius = 11 + 6 * std::fmod(k * 0.618034, 1.0);
        const double size = 0.55 + 0.3 * (k % 4);
        painter.setBrush(QColor(255, 255, 255, 46 + 3 * k));
        painter.drawEllipse(QPointF(kSide / 2 + radius * std::cos(angle), kSide / 2 + radius * std::sin(angle)), size,
                            size);
    }
    return image;
}

struct Scene {
    double ratio;       // the specks' pixels a point, and the target's
    QPointF offset;     // where the square lies on the target, in points
    double shrink;      // the whole drawn smaller about the square's middle
    double angle;       // the ring's turn, radians
    QRect clip;         // target pixels
};

QTransform placed(const Scene& scene)
{
    const QPointF middle(kSide / 2, kSide / 2);
    QTransform toDevice;
    toDevice.scale(scene.ratio, scene.ratio);
    toDevice.translate(scene.offset.x(), scene.offset.y());
    toDevice.translate(middle.x(), middle.y());
    toDevice.scale(scene.shrink, scene.shrink);
    toDevice.translate(-middle.x(), -middle.y());
    QTransform turn;
    turn.translate(middle.x(), middle.y());
    turn.rotate(-scene.angle * 180 / std::numbers::pi);
    turn.translate(-middle.x(), -middle.y());
    return turn * toDevice;
}

QImage backdrop(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 60, 140, 200));
    return image;
}

// The specks blended by the raster, over the band their own pixels span.
QImage byRaster(const QImage& specks, const Scene& scene, const QSize& size)
{
    QImage target = backdrop(size);
    const auto coverage = SpeckRaster::coverageOf(specks);
    const QTransform forward = placed(scene);
    const double unit = 1 / scene.ratio;
    double nearest = INFINITY, farthest = 0;
    for (const QPoint cell : coverage.cells) {
        const double r = std::hypot((cell.x() + 0.5) * unit - kSide / 2, (cell.y() + 0.5) * unit - kSide / 2);
        nearest = std::min(nearest, r), farthest = std::max(farthest, r);
    }
    const double scale = scene.ratio * scene.shrink;
    const double reach = std::numbers::sqrt2 * scene.shrink + 1.0 / 64;
    const SpeckRaster::Band band { forward.map(QPointF(kSide / 2, kSide / 2)), std::max(0.0, nearest * scale - reach),
                                   farthest * scale + reach };
    std::vector<std::uint64_t> marks;
    SpeckRaster::blend(target, scene.clip, coverage, { forward, QPointF(), scene.ratio }, band, marks);
    return target;
}

QImage byQPainter(const QImage& specks, const Scene& scene, const QSize& size)
{
    QImage target = backdrop(size);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(scene.clip);
    painter.setTransform(placed(scene));
    painter.drawImage(QPointF(), specks);
    return target;
}

// The mean difference of `a` and `b` over the pixels where either shows a speck.
double meanWhereDrawn(const QImage& a, const QImage& b, const QImage& empty)
{
    double sum = 0;
    int pixels = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y), e = empty.pixel(x, y);
            if (p == e && q == e)
                continue;
            ++pixels;
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    return pixels ? sum / (4.0 * pixels) : 0;
}

} // namespace

TEST(SpeckRasterTest, BlendsAsQPainterTurnsThePicture)
{
    const Scene scenes[] = {
        { 1, QPointF(0, 0), 1, 0, QRect(0, 0, 48, 48) },
        { 1, QPointF(-0.1, -0.1), 1, 0.7, QRect(0, 0, 48, 48) },
        { 1, QPointF(3.4, -9.1), 1, 2.2, QRect(0, 0, 48, 30) },
        { 2, QPointF(-0.1, -16.1), 1, 4.1, QRect(0, 0, 96, 60) },
        { 1.5, QPointF(0.4, 2), 1, 5.9, QRect(2, 5, 60, 50) },
        { 1, QPointF(-0.1, -0.1), 0.94, 1.3, QRect(0, 0, 48, 48) },
        { 2, QPointF(-0.1, -16.1), 0.94, 3.3, QRect(0, 0, 96, 60) },
    };
    for (const Scene& base : scenes) {
        const QImage specks = ringOfSpecks(base.ratio);
        const QSize size(static_cast<int>(48 * base.ratio), static_cast<int>(48 * base.ratio));
        // Round a whole turn and more, at angles that fall between pixels.
        for (int k = 0; k < 40; ++k) {
            Scene scene = base;
            scene.angle += 0.1731 * k;
            SCOPED_TRACE(testing::Message() << base.ratio << " " << base.offset.y() << " " << scene.angle);
            const QImage direct = byRaster(specks, scene, size);
            const QImage reference = byQPainter(specks, scene, size);
            // The same filter and blend: a few levels at most where a sample point rounds
            // the other way, under a level on average where specks fall (a speck misplaced
            // by a pixel, or a pixel of one left out, differs by tens of levels there).
            EXPECT_LE(ImageDifference::worst(direct, reference), 6);
            EXPECT_LT(meanWhereDrawn(direct, reference, backdrop(size)), 1.0);
            // And the specks are there.
            EXPECT_GT(ImageDifference::mean(direct, backdrop(size)), 0.2);
        }
    }
}

TEST(SpeckRasterTest, DrawsNothingOutsideTheClip)
{
    const QImage specks = ringOfSpecks(1);
    const Scene scene { 1, QPointF(2, 2), 1, 0.4, QRect(0, 0, 48, 20) };
    const QImage direct = byRaster(specks, scene, QSize(48, 48));
    const QImage empty = backdrop(QSize(48, 48));
    EXPECT_EQ(direct.copy(0, 20, 48, 28), empty.copy(0, 20, 48, 28));
    EXPECT_NE(direct.copy(0, 0, 48, 20), empty.copy(0, 0, 48, 20));
}

TEST(SpeckRasterTest, OnlyWhiteSpecksHaveCoverage)
{
    QImage tinted = ringOfSpecks(1);
    EXPECT_TRUE(SpeckRaster::coverageOf(tinted).isUsable());
    tinted.setPixelColor(20, 20, QColor(255, 0, 0, 255));
    EXPECT_FALSE(SpeckRaster::coverageOf(tinted).isUsable());
    EXPECT_FALSE(SpeckRaster::coverageOf(ringOfSpecks(1).convertToFormat(QImage::Format_ARGB32)).isUsable());
    EXPECT_FALSE(SpeckRaster::coverageOf(QImage()).isUsable());

    // Unusable coverage or a transform that cannot be undone draw nothing.
    QImage target = backdrop(QSize(48, 48));
    std::vector<std::uint64_t> marks;
    SpeckRaster::blend(target, QRect(0, 0, 48, 48), SpeckRaster::coverageOf(tinted), {}, { {}, 0, 100 }, marks);
    SpeckRaster::blend(target, QRect(0, 0, 48, 48), SpeckRaster::coverageOf(ringOfSpecks(1)),
                       { QTransform(0, 0, 0, 0, 0, 0), QPointF(), 1 }, { {}, 0, 100 }, marks);
    EXPECT_EQ(target, backdrop(QSize(48, 48)));
}
