// Paint time of a layer tree like the orb's: icons with pictures, shadows, perspective tilts
// and badges around a hub with its ring, drawn into an image the size of the orb (112.2 pt)
// at 1x and 2x. The figure to compare is one 60-Hz frame (16.7 ms).

#include "app/layers/Layer.h"
#include "app/layers/LayerPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Builds a layer tree once, then times LayerPainter drawing it into a cleared image; a second
// benchmark draws the same pictures flat at the same places, as a lower bound. Both take the icon
// count and the scale as arguments and do their setup before the timed loop, so making pictures
// and layers is not measured. The QGuiApplication has to exist before the tree, which holds a
// font, so the benchmarks ask for it first. Positions are in points, which the image's device
// pixel ratio turns into pixels.
QGuiApplication& application()
{
    // Static because QGuiApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "bench_layers";
    static char* argv[] = {name, nullptr};
    // Has to come before the constructor, which picks the platform plugin; a value already in the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

QImage iconImage(int i, double scale)
{
    // Twice the 30.6 pt the picture is shown at: 61 pixels at 1x, 122 at 2x, so painting has to
    // scale it down.
    const int side = static_cast<int>(std::lround(61.2 * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(side * 0.3, side * 0.3, side);
    fill.setColorAt(0, QColor::fromHsv((i * 47) % 360, 120, 255));
    fill.setColorAt(1, QColor::fromHsv((i * 47) % 360, 255, 160));
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(side * 0.08, side * 0.08, side * 0.84, side * 0.84), side * 0.2, side * 0.2);
    return image;
}

// A tree shaped like the orb's: a hub with disc and ring, then `count` icons.
Layer makeTree(int count, double scale)
{
    Layer root;
    root.setFrame({0, 0, 112.2, 112.2});

    auto hub = std::make_shared<Layer>();
    hub->setFrame({56.1 - 13.6, 56.1 - 13.6, 27.2, 27.2});
    hub->zPosition = 25;
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, 27.2, 27.2));
    hub->shape = LayerShape{disc, QColor(255, 255, 255, 66), QColor(255, 255, 255, 128), 0.8};
    auto ring = std::make_shared<Layer>();
    // The hub's bounds, not its frame: in these coordinates the hub's middle is {13.6, 13.6}.
    ring->setFrame(hub->bounds);
    ring->shape = LayerShape{Layer::ringPath({13.6, 13.6}, 16.6), Qt::transparent, Qt::white, 2.2, Qt::RoundCap, 0.6};
    hub->addSublayer(ring);
    root.addSublayer(hub);

    QFont badgeFont;
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        // Depth from 0 to 1, which drives the icon's zPosition, opacity, scale and shadow
        // together. Icon 0 has sin(0) = 0, so z = 0.5: zPosition 25 like the hub, opacity 0.775,
        // scale 0.89.
        const double z = 0.5 + 0.5 * std::sin(angle * 1.7);
        auto icon = std::make_shared<Layer>();
        icon->bounds = {0, 0, 30.6, 30.6};
        icon->position = {56.1 + 32 * std::cos(angle), 56.1 + 32 * std::sin(angle)};
        icon->zPosition = 50 * z;
        icon->opacity = 0.55 + 0.45 * z;
        const double s = 0.62 + 0.54 * z;
        // The turns follow the icon's place on the circle; icon 0 keeps just the 0.3 about y, as
        // the other two are 0 there. Matrix products do not commute, so reordering the factors
        // changes the picture.
        icon->transform = Mat4::rotation(0.3 * std::cos(angle), 0, 1, 0) * Mat4::rotation(0.25 * std::sin(angle), 1, 0, 0)
            * Mat4::rotation(0.1 * angle, 0, 0, 1) * Mat4::perspective(-0.55 / 30.6) * Mat4::scale(s, s);
        auto picture = std::make_shared<Layer>();
        picture->setFrame(icon->bounds);
        picture->contents = iconImage(i, scale);
        picture->gravity = ContentsGravity::ResizeAspect;
        picture->contentsScale = scale;
        picture->shadow = LayerShadow{Qt::black, 0.14 + 0.16 * z, 2 + 5 * z, {1 + 2 * z, 2 + 4 * z}};
        icon->addSublayer(picture);
        auto outline = std::make_shared<Layer>();
        outline->setFrame(icon->bounds);
        QPainterPath rounded;
        rounded.addRoundedRect(icon->bounds.adjusted(-3, -3, 3, 3), 9, 9);
        outline->shape = LayerShape{rounded, Qt::transparent, QColor(255, 255, 255, 242), 2};
        outline->hidden = i != 0;
        icon->addSublayer(outline);
        // Icons 0, 3, 6 and so on: two badges among 4 icons, four among 12, where the last reads
        // 10.
        if (i % 3 == 0) {
            auto badge = std::make_shared<Layer>();
            badge->bounds = {0, 0, 16, 16};
            badge->position = {37.6 - 8, 2};
            badge->background = QColor(255, 59, 48);
            badge->border = QColor(255, 255, 255, 230);
            badge->borderWidth = 1;
            badge->cornerRadius = 8;
            auto text = std::make_shared<Layer>();
            text->setFrame({0, 1.5, 16, 13});
            text->text = LayerText{QString::number(i + 1), badgeFont, Qt::white};
            badge->addSublayer(text);
            icon->addSublayer(badge);
        }
        root.addSublayer(icon);
    }
    return root;
}

void BM_PaintOrbTree(benchmark::State& state)
{
    application();
    const int count = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    const Layer tree = makeTree(count, scale);
    // Rounded up so the last fraction of a pixel still fits: 113 at 1x, 225 at 2x.
    const int side = static_cast<int>(std::ceil(112.2 * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    LayerPainter painter;
    double now = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, tree, now);
        p.end();
        // The painter sees time move one 60-Hz frame per iteration, however long the iteration
        // really took.
        now += 1.0 / 60;
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Baseline in the same run: the same pictures drawn flat (no tilt, shadow, badge or group),
// the least any painter of these icons does.
void BM_BaselineFlatPictures(benchmark::State& state)
{
    application();
    const int count = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    std::vector<QImage> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(iconImage(i, scale));
    const int side = static_cast<int>(std::ceil(112.2 * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < count; ++i) {
            const double angle = 2 * std::numbers::pi * i / count;
            // The tree's icon centres, less half the 30.6 side to get the top left corner.
            p.drawImage(QRectF(56.1 + 32 * std::cos(angle) - 15.3, 56.1 + 32 * std::sin(angle) - 15.3, 30.6, 30.6),
                        pictures[static_cast<std::size_t>(i)]);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The pairs are icon count and scale, the same for both benchmarks so that their rows compare one
// to one.
BENCHMARK(BM_BaselineFlatPictures)->Args({4, 1})->Args({12, 1})->Args({4, 2})->Args({12, 2})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintOrbTree)->Args({4, 1})->Args({12, 1})->Args({4, 2})->Args({12, 2})->Unit(benchmark::kMicrosecond);

} // namespace
