/*
 * Paints small layer trees into images in memory and checks chosen pixels, so the painter is
 * tested without a window. A test builds its tree with layerAt() and solid(), hands the root to
 * render() with a time and a pixel ratio, and reads colours back with at() or pixelColor(). Where
 * antialiasing, blur or font rendering affects a pixel, the checks use ranges or counts instead of
 * exact colours. Some images also go to disk through save() for looking at; no check reads them
 * back.
 */
#include "app/layers/LayerPainter.h"

#include "app/layers/Layer.h"
#include "tests/testkit/TestApplication.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Paints the tree as it shows at `now` into a fresh image of size × dpr pixels. The ratio is set
// before the painter opens, so layers keep their logical points: at dpr 2 a 40 × 40 tree fills 80
// × 80 pixels.
QImage render(const Layer& root, QSize size, double now = 0, double dpr = 1)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels; the checks for alpha 0 need this clear start.
    image.fill(Qt::transparent);
    LayerPainter painter;
    QPainter p(&image);
    painter.paint(p, root, now);
    return image;
}

void save(const QImage& image, const QString& name)
{
    // The results of mkpath() and save() are ignored, so a picture that can't be written does not
    // fail a test.
    QDir().mkpath(QStringLiteral(SORVANE_BINARY_DIR "/pictures"));
    image.save(QStringLiteral(SORVANE_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
}

// The colour at a logical point of an image of any pixel ratio.
QColor at(const QImage& image, double x, double y)
{
    // Truncation picks the pixel that holds the point: at ratio 2, (30, 20) reads pixel (60, 40);
    // at ratio 1, x = 59.5 reads column 59.
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

std::shared_ptr<Layer> layerAt(QRectF frame)
{
    auto layer = std::make_shared<Layer>();
    layer->setFrame(frame);
    return layer;
}

class LayerPainterTest : public ::testing::Test {
protected:
    // QFont needs the Gui application object to exist, so it is made before a test builds text.
    void SetUp() override { testApplication(); }
};

TEST_F(LayerPainterTest, BackgroundBorderAndAspectFittedContents)
{
    Layer root;
    root.setFrame({0, 0, 60, 40});
    root.background = Qt::red;
    root.border = Qt::white;
    root.borderWidth = 2;
    // The 10 × 10 image grows by min(40 / 10, 20 / 10) = 2 and is centred, so it covers x 20 to
    // 40. The point (15, 20) is inside this layer but beside the image, where the root's red must
    // show.
    auto picture = layerAt({10, 10, 40, 20});
    picture->contents = solid({10, 10}, Qt::blue); // square image in a wide layer
    picture->gravity = ContentsGravity::ResizeAspect;
    root.addSublayer(picture);

    const QImage image = render(root, {60, 40});
    save(image, "layers-contents");
    EXPECT_EQ(at(image, 30, 20), QColor(Qt::blue));
    EXPECT_EQ(at(image, 15, 20), QColor(Qt::red)); // beside the fitted 20 × 20 square
    EXPECT_EQ(at(image, 0.5, 20), QColor(Qt::white));
    EXPECT_EQ(at(image, 59.5, 20), QColor(Qt::white));
}

TEST_F(LayerPainterTest, MaskCutsAnAntialiasedCircle)
{
    Layer root;
    root.setFrame({0, 0, 40, 40});
    auto body = layerAt({0, 0, 40, 40});
    body->background = Qt::green;
    auto child = layerAt({0, 0, 20, 40});
    child->background = Qt::blue;
    body->addSublayer(child);
    auto mask = layerAt({0, 0, 40, 40});
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 40, 40));
    mask->shape = LayerShape{circle, Qt::black};
    body->mask = mask;
    root.addSublayer(body);

    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage image = render(root, {40, 40}, 0, dpr);
        save(image, dpr == 1 ? "layers-mask" : "layers-mask@2x");
        EXPECT_EQ(at(image, 30, 20), QColor(Qt::green));
        EXPECT_EQ(at(image, 10, 20), QColor(Qt::blue)); // sublayers are masked too
        // Both points are in the body's square but outside the circle of radius 20 about (20, 20):
        // they lie about 27 and 24 from its centre.
        EXPECT_EQ(at(image, 1, 1).alpha(), 0);
        EXPECT_EQ(at(image, 3, 37).alpha(), 0);
        // The edge is smooth: some pixel along the rim is partly covered.
        int partial = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int a = image.pixelColor(x, image.height() / 4).alpha();
            partial += a > 0 && a < 255;
        }
        EXPECT_GT(partial, 0);
    }
}

TEST_F(LayerPainterTest, StrokeEndDrawsTheRingClockwiseFromTheTop)
{
    Layer ring;
    ring.setFrame({0, 0, 40, 40});
    ring.shape = LayerShape{Layer::ringPath({20, 20}, 15), Qt::transparent, Qt::white, 3, Qt::FlatCap, 0.25};
    const QImage quarter = render(ring, {40, 40});
    save(quarter, "layers-ring-quarter");
    // The 45° points of a ring of radius 15 are 15 / √2 ≈ 10.6 from the centre on both axes, so
    // the first check is near (30.6, 9.4), halfway along the drawn quarter.
    const double d = 15 / std::numbers::sqrt2;
    EXPECT_GT(at(quarter, 20 + d, 20 - d).alpha(), 200); // upper right: drawn
    EXPECT_EQ(at(quarter, 20, 35).alpha(), 0);             // bottom: not yet
    EXPECT_EQ(at(quarter, 20 - d, 20 - d).alpha(), 0);     // upper left: last to fill

    // Pixel (20, 5) is at the top of the ring, where the stroke starts; an end of 0 must not leave
    // even a dot there.
    ring.shape->strokeEnd = 0;
    EXPECT_EQ(render(ring, {40, 40}).pixelColor(20, 5).alpha(), 0);

    // An animation of strokeEnd shows through the painter.
    ring.animateTo(LayerProperty::StrokeEnd, 1.0, 0.3, Timing::Linear, 0);
    // Halfway through the 0.3 s the end is at 0.5, so the right half shows down to the bottom.
    // animateTo() has already set the model to 1, so a painter that read the model would fill the
    // left point too.
    const QImage half = render(ring, {40, 40}, 0.15);
    EXPECT_GT(at(half, 20, 35).alpha(), 200);
    EXPECT_EQ(at(half, 5, 20).alpha(), 0);
}

TEST_F(LayerPainterTest, PerspectiveShrinksTheFarSide)
{
    Layer root;
    root.setFrame({0, 0, 80, 80});
    auto icon = layerAt({20, 20, 40, 40});
    icon->contents = solid({40, 40}, Qt::white);
    // Turns first, then projects. With w = 1 + x · sin 0.9 / 50, the right edge (x = 20) has w ≈
    // 1.31 and is about 30 high; the left edge has w ≈ 0.69 and is about 58 high.
    icon->transform = Mat4::rotation(0.9, 0, 1, 0) * Mat4::perspective(-1.0 / 50);
    root.addSublayer(icon);
    const QImage image = render(root, {80, 80});
    save(image, "layers-perspective");

    auto columnHeight = [&](int x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y).alpha() > 128;
        return n;
    };
    // 0 stands for "not found yet", which works because the icon stays clear of column 0.
    int left = 0, right = 0;
    for (int x = 0; x < image.width(); ++x)
        if (columnHeight(x) > 0) {
            if (!left)
                left = x;
            right = x;
        }
    ASSERT_GT(right, left);
    // Right side turned away: shorter than the near, left side, and shorter than 40.
    EXPECT_LT(columnHeight(right - 1), columnHeight(left + 1) - 6);
    EXPECT_LT(columnHeight(right - 1), 40);
    EXPECT_GT(columnHeight(left + 1), 40);
}

TEST_F(LayerPainterTest, GroupOpacityHidesOverlapsAndHiddenLayersDrawNothing)
{
    Layer root;
    root.setFrame({0, 0, 40, 20});
    auto group = layerAt({0, 0, 40, 20});
    // The group must be painted as a whole and then faded. Fading its children one by one would
    // give the overlap an alpha near 191 with some red in it, instead of 128 and plain blue.
    group->opacity = 0.5;
    auto red = layerAt({0, 0, 30, 20});
    red->background = Qt::red;
    auto blue = layerAt({10, 0, 30, 20});
    blue->background = Qt::blue;
    group->addSublayer(red);
    group->addSublayer(blue);
    root.addSublayer(group);
    // Added last and as large as the root, so it would cover both checked points if `hidden` were
    // ignored.
    auto hidden = layerAt({0, 0, 40, 20});
    hidden->background = Qt::yellow;
    hidden->hidden = true;
    root.addSublayer(hidden);

    const QImage image = render(root, {40, 20});
    const QColor overlap = at(image, 20, 10);
    EXPECT_NEAR(overlap.alpha(), 128, 2);
    EXPECT_EQ(overlap.red(), 0); // no red under the blue
    EXPECT_EQ(at(image, 5, 10).red(), 255);
}

TEST_F(LayerPainterTest, ShadowFallsBelowTheContents)
{
    Layer root;
    root.setFrame({0, 0, 60, 60});
    auto picture = layerAt({15, 10, 30, 30});
    picture->contents = solid({30, 30}, Qt::white);
    // The picture covers y 10 to 40, and its shadow, moved 6 down, reaches 46 before any blur. So
    // y = 43 is past the picture but in the shadow, and y = 3 is 7 above the picture.
    picture->shadow = LayerShadow{Qt::black, 0.5, 3, {0, 6}};
    picture->contentsScale = 2;
    root.addSublayer(picture);
    const QImage image = render(root, {60, 60});
    save(image, "layers-shadow");
    EXPECT_EQ(at(image, 30, 25), QColor(Qt::white));
    const QColor below = at(image, 30, 43);
    EXPECT_GT(below.alpha(), 40);
    EXPECT_LT(below.lightness(), 60);
    EXPECT_EQ(at(image, 30, 3).alpha(), 0); // nothing above
}

TEST_F(LayerPainterTest, TextGradientAndZOrder)
{
    Layer root;
    root.setFrame({0, 0, 40, 40});
    auto gradient = layerAt({0, 0, 40, 40});
    // Green falls from 255 at the top to 0 at the bottom. The checks at y = 1 and y = 39 lie
    // outside the badge, which covers y 12 to 28.
    gradient->gradient = LayerGradient{Qt::cyan, Qt::blue, {0.5, 0}, {0.5, 1}};
    gradient->zPosition = -1;
    auto badge = layerAt({4, 12, 32, 16});
    badge->background = Qt::red;
    badge->cornerRadius = 8;
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    badge->text = LayerText{QStringLiteral("99+"), font, Qt::white};
    root.addSublayer(badge);
    root.addSublayer(gradient); // added later but drawn first
    const QImage image = render(root, {40, 40});
    save(image, "layers-badge");
    EXPECT_GT(at(image, 20, 1).green(), 200);
    EXPECT_LT(at(image, 20, 39).green(), 40);
    // Glyph shapes depend on the font found, so this counts bright pixels inside the badge. Asking
    // for both red and green above 200 leaves out the red badge and the gradient, which has no
    // red.
    int white = 0;
    for (int y = 12; y < 28; ++y)
        for (int x = 4; x < 36; ++x)
            white += image.pixelColor(x, y).green() > 200 && image.pixelColor(x, y).red() > 200;
    EXPECT_GT(white, 5);
}

} // namespace
