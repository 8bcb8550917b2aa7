/*
 * Drives OrbLayers with scenes and an explicit time, then checks what it reports and what it
 * paints. The fixture builds the layers on the simulation of a test rig, and its scene() turns the
 * watched apps into the OrbScene that setScene takes. Motion comes from two sources: the physics
 * bodies while the simulation runs, and a recorded loop once it rests. The tests therefore run the
 * rig to rest before asking about the loop, and pass times straight to the queries or advance the
 * shared fake clock.
 */
#include "app/orb/OrbLayers.h"

#include "app/orb/BubbleController.h"
#include "app/orb/OrbSim.h"
#include "core/notifications/Bubble.h"
#include "core/orb/OrbBadge.h"
#include "core/orb/OrbGeometry.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/OrbRig.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr OrbPoint kCentre { OrbGeometry::kCentre, OrbGeometry::kCentre };

// Held bakes: the water's later levels never matter here.
OrbLayers::Art solidArt()
{
    // Plain colour stands in for the app's picture, so no icon files are needed. The size is cut
    // to whole pixels, 61 at scale 1 and 122 at scale 2, and the pixel ratio keeps the size in
    // points nearly the same at both.
    return { [](const std::string&, double scale) {
                QImage image(static_cast<int>(61.2 * scale), static_cast<int>(61.2 * scale),
                             QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(20, 200, 60));
                image.setDevicePixelRatio(scale);
                return image;
            },
             [](double) { return QImage(); } };
}

// Holds a started rig with three watched apps. The layers are built last because their constructor
// is handed ui->sim().
class OrbLayersTest : public ::testing::Test {
protected:
    OrbLayersTest()
    {
        bubble.load({ { "app.one", "One" }, { "app.two", "Two" }, { "app.three", "Three" } });
        rig.start();
        layers = std::make_unique<OrbLayers>(ui->sim(), time, baker, solidArt());
    }

    // Reads the watched list anew at each call, so a test that changes the list must call this
    // again and pass the result to setScene.
    OrbScene scene(std::map<std::string, int> counts = {})
    {
        OrbScene s;
        s.apps = bubble.watched();
        s.counts = std::move(counts);
        return s;
    }

    // Must stay the first member: the references below bind to its parts. With layers declared
    // last, it is destroyed before the rig whose simulation it was given.
    OrbRig rig;
    FakeTimeSource& time = rig.time;
    NoWaterBaker& baker = rig.baker;
    Bubble& bubble = rig.bubble;
    std::unique_ptr<BubbleController>& ui = rig.ui;
    std::unique_ptr<OrbLayers> layers;
};

} // namespace

TEST_F(OrbLayersTest, BadgeShowsTheCountAndGrowsToTheLeft)
{
    layers->setScene(scene({ { "app.one", 7 }, { "app.two", 150 }, { "app.three", 0 } }));
    const auto* one = layers->icon("app.one");
    const auto* two = layers->icon("app.two");
    const auto* three = layers->icon("app.three");
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(one->badgeText, "7");
    EXPECT_EQ(one->badgeWidth, 16);
    EXPECT_EQ(two->badgeText, "99+");
    EXPECT_GT(two->badgeWidth, 16);
    // The right edge is pinned at 37.6, so x is 37.6 minus the width and a wider badge can only
    // extend to the left.
    const auto wide = OrbBadge::frame(two->badgeWidth);
    EXPECT_NEAR(wide.x + wide.width, 37.6, 1e-12);
    // A count of zero leaves the text empty, not "0".
    EXPECT_TRUE(three->badgeText.empty());

    // A selection change leaves an unchanged count's badge alone but outlines the icon.
    OrbScene selected = scene({ { "app.one", 7 }, { "app.two", 150 }, { "app.three", 0 } });
    selected.selected = "app.one";
    selected.armed = "app.three";
    layers->setScene(selected);
    EXPECT_TRUE(layers->icon("app.one")->outlined);
    EXPECT_TRUE(layers->icon("app.three")->outlined); // armed: outlined like the selection
    EXPECT_FALSE(layers->icon("app.two")->outlined);
    EXPECT_EQ(layers->icon("app.one")->shownCount, 7);
}

TEST_F(OrbLayersTest, LiftedIconIsHiddenWhileCarried)
{
    OrbScene carried = scene();
    carried.lifted = "app.two";
    layers->setScene(carried);
    EXPECT_TRUE(layers->icon("app.two")->hidden);
    EXPECT_FALSE(layers->icon("app.one")->hidden);
    const auto* two = layers->icon("app.two");
    // Drawn positions are turned into the coordinates iconHit takes: the offset from the centre,
    // divided by 0.85. An icon drawn 34 points right of the centre is asked for at x = 40.
    const OrbPoint at { (two->pose.position.x - kCentre.x) / 0.85, (two->pose.position.y - kCentre.y) / 0.85 };
    // Compared with the one id, not with an empty result, since the test only claims that the
    // carried icon itself cannot be hit.
    EXPECT_NE(layers->iconHit(at, 5), std::optional<std::string>("app.two"));
    layers->setScene(scene());
    EXPECT_FALSE(layers->icon("app.two")->hidden);
    EXPECT_EQ(layers->iconHit(at, 5), std::optional<std::string>("app.two"));
}

TEST_F(OrbLayersTest, IconsFollowTheBodiesAndComeAndGoWithTheList)
{
    layers->setScene(scene());
    const auto& bodies = ui->sim().physics().bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // Bodies stand in the order of the watched list, so index 1 is app.two.
    EXPECT_EQ(layers->icon("app.two")->pose, IconPose::of(bodies[1], kCentre));
    ASSERT_TRUE(bubble.unwatch("app.one"));
    layers->setScene(scene());
    EXPECT_EQ(layers->icons().size(), 2u);
    EXPECT_FALSE(layers->icon("app.one"));
}

TEST_F(OrbLayersTest, HubRingFillsWhileHeldAndRunsBackFromWhereItGot)
{
    const double t0 = time.mediaTime();
    OrbScene holding = scene();
    holding.holding = true;
    layers->setScene(holding);
    EXPECT_EQ(layers->ringEnd(t0), 0);
    EXPECT_NEAR(layers->ringEnd(t0 + 0.15), 0.5, 1e-9); // linear over 0.3 s
    EXPECT_NEAR(layers->ringEnd(t0 + 0.3), 1, 1e-9);

    // The clock has to move before the release: setScene is given no time, so the run back starts
    // from the clock's now, with the ring at 0.5.
    time.advance(0.15);
    layers->setScene(scene()); // let go early
    const double t1 = time.mediaTime();
    EXPECT_NEAR(layers->ringEnd(t1), 0.5, 1e-9);
    EXPECT_LT(layers->ringEnd(t1 + 0.05), 0.5);
    // An even run back would lose 0.5 * 0.05 / 0.15, about 0.167, in the first 0.05 s. Ease-out
    // has to lose more than that.
    EXPECT_GT(0.5 - layers->ringEnd(t1 + 0.05), 0.5 * 0.05 / 0.15); // ease-out: fast at first
    EXPECT_NEAR(layers->ringEnd(t1 + 0.15), 0, 1e-9);

    OrbScene dropping = scene();
    dropping.dropping = true;
    layers->setScene(dropping);
    EXPECT_NEAR(layers->glyphOpacity(t1 + 0.2), 0.28, 1e-9);
}

TEST_F(OrbLayersTest, RestLoopPlaysTheRecordingAndWakeShowsTheStopPose)
{
    layers->setScene(scene());
    ASSERT_TRUE(rig.runToRest(ui->sim()));
    ASSERT_TRUE(layers->looping());
    const double start = layers->loopStart();
    EXPECT_LE(start, time.mediaTime());
    const auto& loop = layers->restLoop();
    ASSERT_EQ(loop.trackCount(), 3u);
    const auto* one = layers->icon("app.one");
    // The poses are compared exactly. (start + t) - start can differ from t in its last bits, so
    // the expected side repeats the same sum.
    for (double t : { 0.0, 1.3, 2.0, 5.55, 8.0 })
        EXPECT_EQ(layers->shownPose(*one, start + t), IconPose::of(loop.at(0, (start + t) - start), kCentre));
    // The hit test finds icons where the loop shows them.
    time.advance(3.2);
    const IconPose shown = layers->shownPose(*one, time.mediaTime());
    const OrbPoint at { (shown.position.x - kCentre.x) / 0.85, (shown.position.y - kCentre.y) / 0.85 };
    EXPECT_EQ(layers->iconHit(at, 0.5), std::optional<std::string>("app.one"));
    EXPECT_TRUE(layers->water().isTurning(0));

    // A copy taken before wake(), so that it keeps the body as it was when the physics stopped,
    // whatever the simulation does next.
    const auto stopped = ui->sim().physics().bodies()[0];
    ui->sim().wake();
    EXPECT_FALSE(layers->looping());
    EXPECT_FALSE(layers->water().isTurning(0));
    EXPECT_EQ(layers->icon("app.one")->pose, IconPose::of(stopped, kCentre));
    // Shows that waking really left the loop: 3.2 s into the recording the icon was drawn
    // elsewhere than at its stop pose.
    EXPECT_NE(layers->icon("app.one")->pose, shown);
}

TEST_F(OrbLayersTest, RestWithNothingWatchedStillTurnsTheRings)
{
    bubble.load({});
    layers->setScene(scene());
    ASSERT_TRUE(rig.runToRest(ui->sim()));
    EXPECT_TRUE(layers->looping());
    EXPECT_EQ(layers->restLoop().trackCount(), 0u);
    EXPECT_TRUE(layers->icons().empty());
    QImage image(113, 113, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Painting a loop without tracks only has to get through; no pixels are compared.
    layers->paint(painter, time.mediaTime() + 3);
}

TEST_F(OrbLayersTest, UnknownAppDrawsWithoutAPicture)
{
    // A second set of layers on the same simulation, whose art gives a null image for each app.
    OrbLayers bare(ui->sim(), time, baker, { [](const std::string&, double) { return QImage(); }, {} });
    OrbScene s = scene({ { "app.one", 3 } });
    // Added to the scene only, not to the bubble, so the simulation has no body to take a pose
    // from.
    s.apps.push_back({ "no.such.app", "Nothing" });
    s.counts["no.such.app"] = 2;
    bare.setScene(s);
    ASSERT_TRUE(bare.icon("no.such.app"));
    EXPECT_TRUE(bare.icon("no.such.app")->picture.isNull());
    EXPECT_FALSE(bare.icon("no.such.app")->posed); // no body: not drawn
    QImage image(113, 113, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bare.paint(painter, time.mediaTime()); // must not crash
}

TEST_F(OrbLayersTest, SelectionOutlineTurnsWithItsIconAsTheStrokedOutlineWould)
{
    // One icon, so that nothing else lies over its outline; the loop gives it many turns.
    bubble.load({ { "app.one", "One" } });
    layers->setScene(scene());
    ASSERT_TRUE(rig.runToRest(ui->sim()));
    OrbScene selected = scene();
    selected.selected = "app.one";
    struct Case {
        double scale;
        double loopTime;
    };
    const Case cases[] = { { 1, 0.5 }, { 1, 3.1 }, { 1, 5.7 }, { 2, 1.9 }, { 2, 4.4 }, { 1.5, 2.6 } };
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.loopTime << " s");
        layers->setScale(c.scale);
        // The time is handed to shownPose and paintAbove directly. The clock stands still, so the
        // loop goes on and the three pictures of a case show the same moment.
        const double now = layers->loopStart() + c.loopTime;
        const IconPose pose = layers->shownPose(*layers->icon("app.one"), now);
        if (pose.zPosition < 25)
            continue; // under the hub, which covers part of the outline
        const int side = static_cast<int>(std::ceil(OrbGeometry::kSize * c.scale));
        const auto paint = [&](const OrbScene& shown, bool strokeByHand) {
            layers->setScene(shown);
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            layers->paintAbove(painter, now);
            if (strokeByHand) {
                const auto& m = pose.transform;
                // Qt applies the leftmost matrix first: the icon's middle goes to the origin, the
                // pose turns it there, and then it moves to its place. In another order it would
                // turn round its corner or round the orb's origin.
                painter.setTransform(QTransform::fromTranslate(-IconPose::kSide / 2, -IconPose::kSide / 2)
                                     * QTransform(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33)
                                     * QTransform::fromTranslate(pose.position.x, pose.position.y)
                                     * painter.transform());
                painter.setOpacity(pose.opacity);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.95F), 2));
                painter.setBrush(Qt::NoBrush);
                // The line runs 3 points outside the icon and is 2 wide, so it covers the band
                // from 2 to 4 points out.
                painter.drawRoundedRect(QRectF(-3, -3, IconPose::kSide + 6, IconPose::kSide + 6), 9, 9);
            }
            return image;
        };
        // Plain against reference measures how much outline there is; reference against shown
        // measures how far the layers' own outline strays from the stroke.
        const QImage plain = paint(scene(), false);
        const QImage reference = paint(scene(), true);
        const QImage shown = paint(selected, false);
        if (c.scale == 2) {
            // For a look side by side: the outline as stroked, and as shown.
            reference.save(QStringLiteral(SORVANE_BINARY_DIR "/orb-outline-stroked.png"));
            shown.save(QStringLiteral(SORVANE_BINARY_DIR "/orb-outline.png"));
        }
        double outline = 0, error = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb p = plain.pixel(x, y), r = reference.pixel(x, y), s = shown.pixel(x, y);
                outline += std::abs(qAlpha(r) - qAlpha(p)) + std::abs(qRed(r) - qRed(p));
                error += std::abs(qRed(r) - qRed(s)) + std::abs(qGreen(r) - qGreen(s)) + std::abs(qBlue(r) - qBlue(s))
                    + std::abs(qAlpha(r) - qAlpha(s));
            }
        // Averages are taken over the whole square. A near-white line at 0.95 opacity adds about
        // 242 levels of alpha to a clear pixel, so 5 % of the pixels give roughly 12, well above
        // the bound of 2.
        const double pixels = static_cast<double>(side) * side;
        // The outline is there (a 2-point line round a 36.6-point square is about 5 % of the
        // orb's square), and where it lies it matches the stroke within the resampling of its
        // picture: on average under one level of 255.
        EXPECT_GT(outline / 2 / pixels, 2.0);
        EXPECT_LT(error / 4 / pixels, 1.0);
        ++compared;
    }
    // Poses under the hub are skipped, so without this the test could pass having compared
    // nothing.
    EXPECT_GE(compared, 2);
}
