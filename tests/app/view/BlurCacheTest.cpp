/*
 * Tests the blur itself on a black square over a transparent ground, then the cache of blurred
 * images by key and radius. The first part compares alpha at chosen pixels and in sum; the second
 * counts how often the source image is asked for, which shows hits and evictions.
 */
#include "app/view/BlurCache.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Sums alpha as 0 to 1 per pixel, so the 20 by 20 square comes to 400 and the 2% tolerance to 8.
double totalAlpha(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixelColor(x, y).alphaF();
    return sum;
}

QImage squareImage()
{
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(20, 20, 20, 20), Qt::black);
    return image;
}

TEST(BlurCacheTest, BlurSpreadsAlphaAndKeepsItsAmount)
{
    const QImage source = squareImage();
    const QImage blurred = BlurCache::blur(source, 4);
    EXPECT_EQ(blurred.size(), source.size());
    EXPECT_NEAR(totalAlpha(blurred), totalAlpha(source), totalAlpha(source) * 0.02);
    EXPECT_EQ(source.pixelColor(18, 30).alpha(), 0);
    EXPECT_GT(blurred.pixelColor(18, 30).alpha(), 40);  // spread outside
    EXPECT_LT(blurred.pixelColor(21, 30).alpha(), 230); // softened inside the edge
    EXPECT_GT(blurred.pixelColor(30, 30).alpha(), 245);
    // Symmetric: the same softness on both sides of the square.
    EXPECT_EQ(blurred.pixelColor(18, 30).alpha(), blurred.pixelColor(41, 30).alpha());
    EXPECT_EQ(blurred.pixelColor(30, 18).alpha(), blurred.pixelColor(30, 41).alpha());

    EXPECT_EQ(BlurCache::blur(source, 0), source);
    EXPECT_TRUE(BlurCache::blur(QImage(), 3).isNull());
}

TEST(BlurCacheTest, MakesEachEntryOnceAndForgetsTheLeastRecent)
{
    BlurCache cache(2);
    int made = 0;
    auto make = [&] {
        ++made;
        return squareImage();
    };
    const QImage a = cache.blurred(QStringLiteral("a"), 3, make);
    const QImage again = cache.blurred(QStringLiteral("a"), 3, make);
    EXPECT_EQ(made, 1);
    // Equal cache keys mean that both images share the same pixel data, not just equal pixels.
    EXPECT_EQ(a.cacheKey(), again.cacheKey());
    (void)cache.blurred(QStringLiteral("a"), 3.5, make); // another radius is another entry
    EXPECT_EQ(made, 2);
    (void)cache.blurred(QStringLiteral("a"), 3, make); // touch: now the most recent
    (void)cache.blurred(QStringLiteral("b"), 3, make); // evicts radius 3.5
    EXPECT_EQ(cache.size(), 2u);
    (void)cache.blurred(QStringLiteral("a"), 3, make);
    // Still three: radius 3 was touched and survived, so only 3.5 has to be made again, as the
    // fourth.
    EXPECT_EQ(made, 3);
    (void)cache.blurred(QStringLiteral("a"), 3.5, make);
    EXPECT_EQ(made, 4);
}

} // namespace
