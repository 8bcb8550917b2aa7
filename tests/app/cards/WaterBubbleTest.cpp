#include "app/cards/WaterBubble.h"

#include "app/cards/WaterCanvas.h"

#include "tests/app/cards/CardsTestSupport.h"
#include "tests/testkit/ImageDifference.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kNow = 1'800'000'000;
constexpr double kRatio = 4;     // grabbed at four pixels per point, so a person can see it
constexpr double kSide = 80;     // logical size of the grab; the bubble is centred
const QColor kBackdrop(200, 200, 200);

QImage grab(WaterBubble& bubble, double phase = 0, double scale = 1)
{
    QImage image(static_cast<int>(kSide * kRatio), static_cast<int>(kSide * kRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kRatio);
    image.fill(kBackdrop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    bubble.paint(painter, QPointF(kSide / 2, kSide / 2), phase, scale);
    return image;
}

// A point of the 100-unit canvas of a 50-point bubble centred in the grab.
QColor canvas(const QImage& image, double ux, double uy)
{
    return CardsTest::at(image, kSide / 2 - 25 + ux * 0.5, kSide / 2 - 25 + uy * 0.5);
}

struct Face {
    const char* name;
    HUDWidget widget;
    BubbleKind kind;
    double level;                            // the water's height; negative: no water
    std::function<bool(const QColor&)> isWater;
    QColor symbol;
};

bool bluish(const QColor& c) { return c.blue() - c.red() > 50; }
bool reddish(const QColor& c) { return c.red() - c.blue() > 60 && c.red() - c.green() > 40; }
bool greenish(const QColor& c) { return c.green() - c.red() > 40; }
bool amberish(const QColor& c) { return c.red() - c.blue() > 80 && c.green() > c.blue(); }

std::vector<Face> faces()
{
    const QColor ink = WaterBubble::kInk;
    std::vector<Face> list;
    list.push_back({"progress", {.id = "job", .kind = WidgetKind::progress, .title = "Rendering", .symbol = "gearshape", .value = 0.8},
                    BubbleKind::copy, 0.8, bluish, ink});
    list.push_back({"transfer", {.id = "copy-1", .kind = WidgetKind::transfer, .title = "Photos", .symbol = "arrow.down.circle", .value = 0.35},
                    BubbleKind::copy, 0.35, bluish, ink});
    HUDWidget timer{.id = "tea", .kind = WidgetKind::timer, .title = "Tea", .endsAt = kNow + 90};
    timer.startedAt = kNow - 90; // half-way
    list.push_back({"timer", timer, BubbleKind::timer, 0.5, greenish, ink});
    list.push_back({"status", {.id = "build", .kind = WidgetKind::status, .title = "Build failed", .tone = Tone::error},
                    BubbleKind::other, 0.5, reddish, ink});
    list.push_back({"disk", {.id = "disk-root", .kind = WidgetKind::status, .title = "Home is 93% full"},
                    BubbleKind::disk, 0.93, amberish, ink});
    list.push_back({"power", {.id = "power-low", .kind = WidgetKind::status, .title = "Battery 12% left"},
                    BubbleKind::power, 0.12, reddish, QColor(180, 35, 24)});
    list.push_back({"usb", {.id = "usb-stick", .kind = WidgetKind::status, .from = Endpoint{.name = "Stick"}},
                    BubbleKind::usb, 0.5, greenish, ink});
    list.push_back({"assistant", {.id = "claude-1", .kind = WidgetKind::status, .app = "claude", .title = "Waiting", .tone = Tone::warning},
                    BubbleKind::claude, -1, nullptr, QColor(168, 80, 31)});
    return list;
}

// Counts pixels of the face's middle that are close to `colour`.
int pixelsNear(const QImage& image, const QColor& colour, double tolerance)
{
    int n = 0;
    for (double uy = 15; uy <= 60; uy += 0.5)
        for (double ux = 25; ux <= 75; ux += 0.5)
            if (CardsTest::distance(canvas(image, ux, uy), colour) < tolerance)
                ++n;
    return n;
}

TEST(WaterBubbleTest, EveryCardFaceShowsItsWaterAndSymbol)
{
    CardsTest::app();
    for (const Face& face : faces()) {
        SCOPED_TRACE(face.name);
        WaterBubble bubble(BubbleSpec::from(face.widget, kNow), 50);
        ASSERT_EQ(bubble.spec().kind, face.kind);
        const QImage image = grab(bubble);
        CardsTest::save(image, std::string("face-") + face.name);

        if (face.level >= 0) {
            // The surface stands at the card's level: water a little below it, glass above.
            const double surface = 100 * (1 - std::min(face.level, 1.0));
            const double below = std::min(surface + 6, 93.0);
            // Sampled right of the symbol and the number (clear of the highlight), inside the rim.
            const auto side = [](double y) { return 50 + 0.8 * std::sqrt(50 * 50 - (y - 50) * (y - 50)); };
            EXPECT_TRUE(face.isWater(canvas(image, side(below), below)))
                << "water at " << below << ": " << canvas(image, side(below), below).name().toStdString();
            if (surface > 12) {
                const QColor glass = canvas(image, side(surface - 8), surface - 8);
                EXPECT_FALSE(face.isWater(glass)) << "glass above the surface: " << glass.name().toStdString();
                EXPECT_GT(glass.lightness(), 170);
            }
        } else {
            // No water: the glass throughout, and the assistant's orange ring of dots.
            EXPECT_GT(canvas(image, 50, 85).lightness(), 160);
            int orange = 0;
            for (int deg = 0; deg < 360; deg += 2) {
                const double a = deg * 3.14159265 / 180;
                if (CardsTest::distance(canvas(image, 50 + 42 * std::cos(a), 50 + 42 * std::sin(a)), QColor(217, 116, 63)) < 60)
                    ++orange;
            }
            EXPECT_GT(orange, 5);
        }
        // The symbol in its tint.
        EXPECT_GT(pixelsNear(image, face.symbol, 70), 10) << "symbol colour " << face.symbol.name().toStdString();
    }
}

TEST(WaterBubbleTest, NumberShowsOnlyWhenShort)
{
    CardsTest::app();
    struct Case {
        const char* number;
        bool shown;
    };
    const Case kCases[] = {{"", false}, {"80%", true}, {"12:34", true}, {"1:02:03", false}, {"Connected", false},
                           {"Gone", true}, {"Needs you", false}, {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        BubbleSpec spec;
        spec.number = c.number;
        EXPECT_EQ(WaterBubble(spec, 50).showsNumber(), c.shown);
        EXPECT_EQ(WaterBubble(spec, 80).showsNumber(), !std::string(c.number).empty());
    }
}

TEST(WaterBubbleTest, LevelsBeyondTheRangeStayInsideTheCircle)
{
    CardsTest::app();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double level;
        bool full;
    };
    const Case kCases[] = {{nan, false}, {-1, false}, {7, true}, {1, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        BubbleSpec spec;
        spec.tint = WaterTint::blue;
        spec.level = c.level;
        WaterBubble bubble(spec, 50);
        const QImage image = grab(bubble, 1234.5, 1.3);
        // Nothing outside the grown circle and its shadow changes the backdrop.
        EXPECT_EQ(CardsTest::at(image, 2, 2), kBackdrop);
        EXPECT_EQ(CardsTest::at(image, kSide - 2, 2), kBackdrop);
        EXPECT_EQ(bluish(canvas(image, 50, 20)), c.full);
    }
    // The tint "none" draws its waves clear: the glass shows where the water would be.
    BubbleSpec clear;
    clear.tint = WaterTint::none;
    clear.level = 0.9;
    WaterBubble none(clear, 50);
    BubbleSpec empty;
    WaterBubble glass(empty, 50);
    EXPECT_EQ(canvas(grab(none), 16, 60), canvas(grab(glass), 16, 60));
}

TEST(WaterBubbleTest, WaterRedrawsOnceItHasMovedAVisibleStep)
{
    BubbleSpec spec;
    spec.tint = WaterTint::blue;
    spec.level = 0.5;
    const double ppu = 0.5; // a 50-point bubble
    const double phase = 800'000'000;
    const auto key = WaterCanvas::motionKey(spec, phase, ppu, 0.5);
    // A thirtieth of a second moves the waves by less than a tenth of a pixel.
    EXPECT_EQ(WaterCanvas::motionKey(spec, phase + 1.0 / 30, ppu, 0.5), key);
    int changes = 0;
    auto last = key;
    for (int i = 1; i <= 300; ++i) { // ten seconds at 30 a second
        const auto next = WaterCanvas::motionKey(spec, phase + i / 30.0, ppu, 0.5);
        changes += next != last;
        last = next;
    }
    EXPECT_GT(changes, 20);   // the swell is seen moving
    EXPECT_LT(changes, 150);  // at well under the clock's rate
    // No water, nothing moves; a non-finite phase reads as 0.
    EXPECT_EQ(WaterCanvas::motionKey(BubbleSpec{}, phase, ppu, 0.5), (std::array<long, 8>{}));
    EXPECT_EQ(WaterCanvas::motionKey(spec, std::numeric_limits<double>::infinity(), ppu, 0.5),
              WaterCanvas::motionKey(spec, 0, ppu, 0.5));
}

TEST(WaterBubbleTest, WaterHoldsItsKeyUntilJustBeforeItChanges)
{
    // A view that looks again only after motionHolds must miss no change of the key, and
    // should not look much sooner than the change. Levels put the specks' reach below zero,
    // at none and at most; phases fall all over the swell's swing and the specks' cycle, and
    // one is before 2001 (where a view may look early, never late).
    const double sample = 0.0005;
    struct Case {
        double level;
        double pixelsPerUnit;
    };
    const Case kCases[] = {{0.05, 0.5}, {0.08, 0.5}, {0.5, 0.5}, {0.93, 1.0}, {1.0, 0.5}, {0.4, 2.0}, {0.0, 2.0}};
    for (const Case& c : kCases) {
        BubbleSpec spec;
        spec.tint = WaterTint::blue;
        spec.level = c.level;
        for (int n = 0; n < 24; ++n) {
            const double phase = n == 0 ? -7.3 : 800'000'000 + n * 0.731;
            SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.pixelsPerUnit << " px/unit, phase "
                                            << phase);
            const double holds = WaterCanvas::motionHolds(spec, phase, c.pixelsPerUnit, 0.5);
            ASSERT_TRUE(std::isfinite(holds));
            const auto key = WaterCanvas::motionKey(spec, phase, c.pixelsPerUnit, 0.5);
            double t = 0;
            for (; t <= holds; t += sample)
                ASSERT_EQ(WaterCanvas::motionKey(spec, phase + t, c.pixelsPerUnit, 0.5), key) << "changed " << t << " s on";
            ASSERT_EQ(WaterCanvas::motionKey(spec, phase + holds, c.pixelsPerUnit, 0.5), key);
            if (phase < 0)
                continue;
            while (t < holds + 0.01 && WaterCanvas::motionKey(spec, phase + t, c.pixelsPerUnit, 0.5) == key)
                t += sample / 10;
            EXPECT_LT(t, holds + 0.01) << "no change soon after " << holds << " s";
        }
    }
    // Still water holds for ever.
    EXPECT_EQ(WaterCanvas::motionHolds(BubbleSpec{}, 800'000'000, 0.5, 0.5), INFINITY);
    BubbleSpec spec;
    spec.level = 0.5;
    EXPECT_EQ(WaterCanvas::motionHolds(spec, std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5), INFINITY);

    // The bubble answers for the water it prepared: a prepare before then changes nothing.
    CardsTest::app();
    WaterBubble bubble(spec, 50);
    EXPECT_EQ(bubble.waterHolds(), 0) << "nothing prepared";
    for (const double phase : {800'000'000.0, 800'000'003.3, 800'000'011.9}) {
        ASSERT_TRUE(bubble.prepare(kRatio, phase));
        (void)bubble.takeChanged({});
        const double holds = bubble.waterHolds();
        ASSERT_GT(holds, 0);
        ASSERT_TRUE(bubble.prepare(kRatio, phase + holds));
        EXPECT_TRUE(bubble.takeChanged({}).isEmpty()) << phase;
    }
}

namespace {

// The water alone at `phase`, drawn whole on a canvas of `pixels` square.
QImage waterAt(const BubbleSpec& spec, double phase, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 100.0, pixels / 100.0);
    WaterCanvas::paintWater(painter, spec, phase);
    return image;
}

} // namespace

TEST(WaterBubbleTest, WaterChangesOnlyAcrossTheRowsOfItsMovingParts)
{
    CardsTest::app();
    // Two phases of the same water differ only in the rows its parts cover at one phase or
    // the other; the bubble draws again only those, so a row missed here would stay stale.
    const int pixels = 200;
    const double perUnit = pixels / 100.0;
    for (const double level : {0.05, 0.5, 0.93}) {
        BubbleSpec spec;
        spec.tint = WaterTint::teal;
        spec.level = level;
        for (const double step : {0.3, 1.1, 7.0}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << step << " s");
            const double a = 800'000'000, b = a + step;
            const QImage first = waterAt(spec, a, pixels);
            const QImage second = waterAt(spec, b, pixels);
            std::vector<bool> moving(pixels, false);
            for (const auto& rows : {WaterCanvas::motionRows(spec, a), WaterCanvas::motionRows(spec, b)})
                for (const WaterCanvas::Rows& part : rows)
                    if (part)
                        for (int y = std::max(0, int(std::floor(part->first * perUnit)) - 1);
                             y <= std::min(pixels - 1, int(std::ceil(part->second * perUnit)) + 1); ++y)
                            moving[static_cast<std::size_t>(y)] = true;
            int changed = 0;
            for (int y = 0; y < pixels; ++y) {
                const bool same = std::memcmp(first.constScanLine(y), second.constScanLine(y),
                                              static_cast<std::size_t>(first.bytesPerLine())) == 0;
                changed += !same;
                EXPECT_TRUE(same || moving[static_cast<std::size_t>(y)]) << "row " << y;
            }
            EXPECT_GT(changed, 0) << "the water moved";
        }
    }
    EXPECT_EQ(WaterCanvas::motionRows(BubbleSpec{}, 0), (std::array<WaterCanvas::Rows, 8>{}));
}

TEST(WaterBubbleTest, WaterDrawnAgainOnlyWhereItMovedMatchesTheWholeDrawing)
{
    CardsTest::app();
    // Thirty frames a second for longer than the specks' 20 s cycle: each prepare draws only
    // the rows whose parts moved a step, or copies the swell's rows kept from an earlier
    // swing, yet the bubble stays the water at its phase, no part torn, left behind or
    // missing (within the step the picture may lag).
    BubbleSpec spec;
    spec.kind = BubbleKind::copy;
    spec.tint = WaterTint::blue;
    spec.level = 0.62;
    spec.symbol = "arrow.down.to.line";
    spec.number = "62%";
    const QPointF centre(kSide / 2, kSide / 2);
    const auto drawn = [&](WaterBubble& bubble) {
        QImage image(static_cast<int>(kSide * kRatio), static_cast<int>(kSide * kRatio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kRatio);
        image.fill(kBackdrop);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        bubble.composite(painter, centre);
        return image;
    };
    WaterBubble moving(spec, 50);
    const double start = 800'000'000;
    int partial = 0;
    int frame = 0;
    for (; frame <= 30 * 22; ++frame) {
        const double phase = start + frame / 30.0;
        ASSERT_TRUE(moving.prepare(kRatio, phase));
        const QRegion changed = moving.takeChanged(centre);
        if (frame > 0 && !changed.isEmpty()) {
            ++partial;
            int rows = 0;
            for (const QRect& band : changed)
                rows += band.height();
            EXPECT_LT(rows, int(50 * kRatio) / 2) << "frame " << frame;
        }
        if (frame % 15 == 0) {
            WaterBubble whole(spec, 50);
            ASSERT_TRUE(whole.prepare(kRatio, phase));
            const QImage a = drawn(moving), b = drawn(whole);
            EXPECT_LT(ImageDifference::mean(a, b), 1.0) << "frame " << frame;
            // Nor is any one row far off: the lag leaves a row a few levels out at most, a band of
            // rows left empty or stale puts some at about 20.
            double worstRow = 0;
            for (int y = 0; y < a.height(); ++y)
                worstRow = std::max(worstRow, ImageDifference::mean(a.copy(0, y, a.width(), 1), b.copy(0, y, b.width(), 1)));
            EXPECT_LT(worstRow, 10.0) << "frame " << frame;
            if (frame == 30 * 22) {
                CardsTest::save(a, "water-partial");
                CardsTest::save(b, "water-whole");
            }
        }
    }
    EXPECT_GT(partial, 30);
    EXPECT_LT(partial, frame);
}

TEST(WaterBubbleTest, ATickingNumberDrawsOnlyItsOwnRowsAgain)
{
    CardsTest::app();
    // A timer's second: the bubble reports the number's rows alone, and what it shows then is
    // the face drawn whole with the new number, no trace of the old one left.
    BubbleSpec spec;
    spec.kind = BubbleKind::timer;
    spec.tint = WaterTint::teal;
    spec.level = 0.3;
    spec.symbol = "timer";
    spec.number = "10:00";
    const double phase = 800'000'000;
    const QPointF centre(kSide / 2, kSide / 2);
    WaterBubble ticking(spec, 50);
    ASSERT_TRUE(ticking.prepare(kRatio, phase));
    (void)ticking.takeChanged(centre);
    spec.number = "09:59";
    ticking.setFace(spec);
    ASSERT_TRUE(ticking.prepare(kRatio, phase));
    const QRect changed = ticking.takeChanged(centre).boundingRect();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LT(changed.height(), int(50 * kRatio) / 3);
    // The number stands below the symbol, in the lower half of the bubble.
    EXPECT_GT(changed.top(), int((kSide / 2) * kRatio));

    WaterBubble whole(spec, 50);
    ASSERT_TRUE(whole.prepare(kRatio, phase));
    EXPECT_EQ(grab(ticking, phase), grab(whole, phase));
}

} // namespace
