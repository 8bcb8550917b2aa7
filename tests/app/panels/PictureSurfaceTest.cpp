/*
 * Drives a surface that keeps a widget's picture and brings changed areas to the window, either
 * straight through a writer or by a Qt repaint. The tests mark areas, call show(), and compare its
 * answer with what a recording writer and a one-colour canvas saw. Most begin with a shown and
 * wholly painted canvas, because going straight has to wait for that first paint. The surface owns
 * the writer, so a test's raw pointer to it is good only while the canvas lives. The last test
 * needs no window: it paints a picture in bands and compares it with one painted in one go.
 */
#include "app/panels/PictureSurface.h"

#include "tests/testkit/QtTestApp.h"

#include <QExposeEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One call to present(): where the rows went and what they looked like at that moment.
struct Put {
    QRect area; // device pixels
    QImage rows;
};

// Frames that go straight to the window, recorded; usable and behind as the test says.
class FakeWriter final : public PictureSurface::Writer {
public:
    bool usable = true;
    // Stands for a window system that still has earlier frames to work through; while it is set,
    // show() drops frames.
    bool behind = false;
    std::vector<Put> puts;
    int flushes = 0;

    bool isUsable() override { return usable; }
    bool isBehind(std::size_t) override { return behind; }
    bool present(const QImage& picture, QPoint at, int rows) override
    {
        // Only the first rows of the picture count, as it may be taller than what is sent. They
        // are copied, so that later drawing into the same picture can't change the record.
        puts.push_back({ QRect(at, QSize(picture.width(), rows)), picture.copy(0, 0, picture.width(), rows) });
        return true;
    }
    void flushSoon() override { ++flushes; }
};

// A widget whose look is one colour per frame: the surface asks it to draw what changed, and
// its paint goes through the surface.
class Canvas final : public QWidget {
public:
    // Null: the window presenter, unusable on the offscreen platform.
    explicit Canvas(FakeWriter* writer)
        : m_surface(*this, [this](QImage& picture, const QRegion& area) { draw(picture, area); },
                    std::unique_ptr<PictureSurface::Writer>(writer))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The expected areas and picture sizes below rest on these 40 x 30 points, except where a
        // test resizes the canvas.
        resize(40, 30);
    }

    PictureSurface& surface() { return m_surface; }
    QColor colour = Qt::red;
    // Tells how often the look was really drawn anew; a paint that only copies the kept picture
    // adds nothing here.
    std::vector<QRegion> draws;      // device pixels, one per call
    std::vector<QRegion> paintAreas; // points

protected:
    void paintEvent(QPaintEvent* event) override
    {
        paintAreas.push_back(event->region());
        m_surface.paint(*event);
    }

private:
    // Declared after the recorded lists, so it is destroyed before them and its draw callback
    // never outlives what it writes to.
    PictureSurface m_surface;

    void draw(QImage& picture, const QRegion& area)
    {
        draws.push_back(area);
        QPainter p(&picture);
        // Source mode replaces the old pixels where the default mode would blend with them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The area comes in device pixels but the painter works in points, hence the division: at
        // a ratio of 2, 80 x 60 pixels are filled as 40 x 30 points.
        for (const QRect& rect : area)
            p.fillRect(QRectF(QPointF(rect.topLeft()) / picture.devicePixelRatio(),
                              QSizeF(rect.size()) / picture.devicePixelRatio()),
                       colour);
    }
};

// Shown and painted whole once, with nothing recorded yet.
void showWhole(Canvas& canvas)
{
    canvas.show();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.paintAreas.empty(); }));
    // Lets paints that are still queued run before the lists are cleared, or they would be counted
    // as the test's own.
    QCoreApplication::processEvents();
    canvas.draws.clear();
    canvas.paintAreas.clear();
}

// One single paint has to cover the canvas; several partial ones that add up to it don't count.
bool paintedWhole(const Canvas& canvas)
{
    for (const QRegion& area : canvas.paintAreas)
        if (QRegion(canvas.rect()).subtracted(area).isEmpty())
            return true;
    return false;
}

} // namespace

TEST(PictureSurfaceTest, WithoutAWindowToWriteToAFrameIsARepaintOfItsArea)
{
    qtTestApp();
    Canvas canvas(nullptr);
    showWhole(canvas);
    // With no writer given, the surface uses its window presenter, which can't be used on the
    // offscreen platform.
    EXPECT_FALSE(canvas.surface().canGoStraight());

    canvas.colour = Qt::blue;
    canvas.surface().markChanged(QRect(2, 3, 5, 4));
    EXPECT_EQ(canvas.surface().show(), PictureSurface::Shown::Repaint);
    EXPECT_TRUE(canvas.draws.empty()) << "drawn by the paint, not before it";
    // The repaint is only requested by show(); it arrives once the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.paintAreas.empty(); }));
    EXPECT_TRUE(canvas.paintAreas.front().contains(QRect(2, 3, 5, 4)));
    ASSERT_EQ(canvas.draws.size(), 1u);
    EXPECT_EQ(canvas.draws.front(), QRegion(2, 3, 5, 4));
    EXPECT_FALSE(canvas.surface().hasChanges());
    const QImage& picture = canvas.surface().picture();
    EXPECT_EQ(picture.pixelColor(3, 4), QColor(Qt::blue));
    // A pixel outside the marked area keeps the red of the first paint, so the picture is kept and
    // only patched.
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::red));
    // The paint used up the changes, so a second call finds nothing to show.
    EXPECT_EQ(canvas.surface().show(), PictureSurface::Shown::Nothing);
}

TEST(PictureSurfaceTest, AreasChangedBeforeAFrameAreDrawnOnceAndSentTogether)
{
    qtTestApp();
    struct Case {
        const char* name;
        std::vector<QRect> marked; // points
        std::vector<QRect> sent;   // pixels, in the order sent
    };
    // Ten single pixels down the diagonal from (0, 0) to (18, 18); their bounds are 19 x 19.
    std::vector<QRect> many;
    for (int i = 0; i < 10; ++i)
        many.push_back(QRect(2 * i, 2 * i, 1, 1));
    // The overlapping squares become three rectangles that share no pixel: the first one's upper
    // rows 10 wide, the common rows 15 wide, and the second one's lower rows 10 wide.
    const Case kCases[] = {
        { "one area", { QRect(3, 4, 5, 6) }, { QRect(3, 4, 5, 6) } },
        { "overlapping areas merge", { QRect(0, 0, 10, 10), QRect(5, 5, 10, 10) },
          { QRect(0, 0, 10, 5), QRect(0, 5, 15, 5), QRect(5, 10, 10, 5) } },
        { "whole rows go as rows", { QRect(0, 10, 40, 3) }, { QRect(0, 10, 40, 3) } },
        { "many areas go as their bounds", many, { QRect(0, 0, 19, 19) } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Not deleted here: the canvas passes it on to its surface in a unique_ptr.
        auto* writer = new FakeWriter;
        Canvas canvas(writer);
        showWhole(canvas);
        ASSERT_TRUE(canvas.surface().canGoStraight());

        canvas.colour = Qt::green;
        for (const QRect& area : c.marked)
            canvas.surface().markChanged(area);
        EXPECT_EQ(canvas.surface().show(), PictureSurface::Shown::Straight);
        // One draw call gets the joined region, however many areas were marked or sent.
        ASSERT_EQ(canvas.draws.size(), 1u);
        std::vector<QRect> sent;
        for (const Put& put : writer->puts) {
            sent.push_back(put.area);
            // The first pixel of each rectangle sent lies in a marked area, even for the bounds of
            // the diagonal, whose corner is the first of the ten.
            EXPECT_EQ(put.rows.pixelColor(0, 0), QColor(Qt::green));
        }
        EXPECT_EQ(sent, c.sent);
        // One flush per frame, not one per rectangle.
        EXPECT_EQ(writer->flushes, 1);
        EXPECT_EQ(canvas.surface().straightFrames(), 1);
        EXPECT_FALSE(canvas.surface().hasChanges());
        // What Qt holds for the window missed this frame, and stays behind until a paint of the
        // whole window.
        EXPECT_TRUE(canvas.surface().isWindowBehind());
    }
}

TEST(PictureSurfaceTest, AServerBehindDropsTheFrameAndKeepsItsArea)
{
    qtTestApp();
    auto* writer = new FakeWriter;
    Canvas canvas(writer);
    showWhole(canvas);
    writer->behind = true;
    canvas.surface().markChanged(QRect(1, 1, 2, 2));
    EXPECT_EQ(canvas.surface().show(), PictureSurface::Shown::Dropped);
    // The drop is decided before drawing, so a dropped frame costs no drawing either.
    EXPECT_TRUE(canvas.draws.empty());
    EXPECT_TRUE(writer->puts.empty());
    EXPECT_EQ(canvas.surface().changes(), QRegion(1, 1, 2, 2));

    writer->behind = false;
    canvas.surface().markChanged(QRect(10, 10, 2, 2));
    EXPECT_EQ(canvas.surface().show(), PictureSurface::Shown::Straight);
    ASSERT_EQ(canvas.draws.size(), 1u);
    // The dropped frame's area is joined with the new one, so nothing is lost, and both are drawn
    // in one call with the current look.
    EXPECT_EQ(canvas.draws.front(), QRegion(1, 1, 2, 2) + QRegion(10, 10, 2, 2));
}

// A frame as big as the open sheet's disc costs the X server more through the socket than
// Qt's repaint, which hands it over in shared memory: it is repainted instead; a frame as
// big as the orb's goes straight.
TEST(PictureSurfaceTest, AFrameTooBigForTheSocketIsARepaint)
{
    qtTestApp();
    struct Case {
        const char* name;
        QSize size; // points, at a ratio of 1
        PictureSurface::Shown shown;
    };
    // The switch to a repaint lies somewhere between 162 x 162 = 26,244 and 300 x 300 = 90,000
    // pixels; the exact limit is not pinned here.
    const Case kCases[] = {
        {"the orb's window", QSize(162, 162), PictureSurface::Shown::Straight},
        {"the sheet's disc", QSize(300, 300), PictureSurface::Shown::Repaint},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* writer = new FakeWriter;
        Canvas canvas(writer);
        // Resized before it is shown, so that the first whole paint already has the case's size.
        canvas.resize(c.size);
        showWhole(canvas);
        canvas.surface().markWhole();
        EXPECT_EQ(canvas.surface().show(), c.shown);
        // The writer is used exactly when the answer is Straight.
        EXPECT_EQ(writer->puts.empty(), c.shown == PictureSurface::Shown::Repaint);
        // Either way the frame reaches the window.
        if (c.shown == PictureSurface::Shown::Repaint) {
            // Changes are cleared by the paint itself, so their absence shows that the repaint has
            // arrived.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.surface().hasChanges(); }));
        }
    }
}

TEST(PictureSurfaceTest, ARepaintOrExposeAfterStraightFramesPaintsTheWholeWindow)
{
    qtTestApp();
    struct Case {
        const char* name;
        void (*after)(Canvas&);
    };
    const Case kCases[] = {
        { "a repaint of a small area", [](Canvas& canvas) { canvas.update(QRect(0, 0, 4, 4)); } },
        { "an expose", [](Canvas& canvas) {
             // Sent to the window itself, as the platform would do when part of it is uncovered.
             QExposeEvent expose(QRegion(0, 0, 4, 4));
             QCoreApplication::sendEvent(canvas.windowHandle(), &expose);
         } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* writer = new FakeWriter;
        Canvas canvas(writer);
        showWhole(canvas);
        // Lies far from the 4 x 4 corner touched later. A repaint of the corner alone would leave
        // Qt's older content at this spot.
        canvas.surface().markChanged(QRect(30, 20, 4, 4));
        ASSERT_EQ(canvas.surface().show(), PictureSurface::Shown::Straight);
        // Gives a wrongly queued paint the chance to show up before the next check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(canvas.paintAreas.empty()) << "a straight frame asks Qt for nothing";
        // Forgets the drawing done for the straight frame, so that anything recorded from here on
        // comes from the repaint or expose.
        canvas.draws.clear();

        c.after(canvas);
        EXPECT_TRUE(QTest::qWaitFor([&] { return paintedWhole(canvas); }));
        EXPECT_FALSE(canvas.surface().isWindowBehind());
        EXPECT_TRUE(canvas.draws.empty()) << "copied from the picture, not drawn again";
    }
}

TEST(PictureSurfaceTest, HiddenThenShownWaitsForAWholePaintBeforeGoingStraight)
{
    qtTestApp();
    auto* writer = new FakeWriter;
    Canvas canvas(writer);
    showWhole(canvas);
    canvas.hide();
    EXPECT_FALSE(canvas.surface().canGoStraight());
    canvas.surface().markChanged(QRect(0, 0, 3, 3));
    // The writer is still usable, but a hidden window can't be written to, so the change waits for
    // a paint.
    EXPECT_EQ(canvas.surface().show(), PictureSurface::Shown::Repaint);
    showWhole(canvas);
    EXPECT_TRUE(canvas.surface().canGoStraight());
    // Neither the frame shown while hidden nor the paint after it went through the writer.
    EXPECT_TRUE(writer->puts.empty());
}

TEST(PictureSurfaceTest, ThePictureFollowsTheDevicePixelRatioItIsPaintedAt)
{
    qtTestApp();
    auto* writer = new FakeWriter;
    Canvas canvas(writer);
    showWhole(canvas);
    ASSERT_EQ(canvas.surface().picture().size(), QSize(40, 30));
    // A straight frame comes first, so that the window is already behind when the canvas is
    // rendered elsewhere; the last check depends on it.
    canvas.surface().markChanged(QRect(0, 0, 2, 2));
    ASSERT_EQ(canvas.surface().show(), PictureSurface::Shown::Straight);
    canvas.draws.clear();

    // Painted for a device at twice the ratio, as on a window moved to a denser screen.
    QImage target(80, 60, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(Qt::transparent);
    canvas.render(&target);
    const QImage& picture = canvas.surface().picture();
    EXPECT_EQ(picture.size(), QSize(80, 60));
    EXPECT_EQ(picture.devicePixelRatio(), 2);
    ASSERT_FALSE(canvas.draws.empty());
    EXPECT_EQ(canvas.draws.front(), QRegion(0, 0, 80, 60)) << "a new picture is drawn whole";
    EXPECT_EQ(target.pixelColor(79, 59), QColor(Qt::red));
    // Position and size are both doubled: (1, 1) and 2 x 2 in points become (2, 2) and 4 x 4 in
    // pixels.
    EXPECT_EQ(canvas.surface().toPixels(QRect(1, 1, 2, 2)), QRect(2, 2, 4, 4));
    EXPECT_TRUE(canvas.surface().isWindowBehind()) << "a paint into another picture does not show the window";
}

TEST(PictureSurfaceTest, BandsPaintTheAreasRowsInPlaceAFewRowsAtATime)
{
    struct Case {
        const char* name;
        double ratio;
        QRect area; // pixels
        int rows;
        int bands;
    };
    // Bands are counted from the top of the area and the last may be shorter: 30 rows by 8 make 8
    // + 8 + 8 + 6, and 21 rows by 8 make 8 + 8 + 5. Rows are pixels, so 60 of them fit one band of
    // 64 even at twice the ratio.
    const Case kCases[] = {
        { "whole picture", 1, QRect(0, 0, 40, 30), 8, 4 },
        { "some rows", 1, QRect(0, 5, 40, 10), 4, 3 },
        { "twice the ratio", 2, QRect(0, 0, 80, 60), 64, 1 },
        { "twice the ratio, small bands", 2, QRect(0, 10, 80, 21), 8, 3 },
        { "outside the picture", 1, QRect(0, 40, 40, 10), 8, 0 },
    };
    // A circle over the whole picture, in its points.
    const auto circle = [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::blue);
        painter.drawEllipse(QRectF(0, 0, 40, 30));
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QImage picture(QSize(40, 30) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(c.ratio);
        picture.fill(Qt::transparent);
        int bands = 0;
        // The callback draws the complete circle each time, in the picture's points; the band
        // keeps only the rows that belong to it.
        PictureSurface::paintBands(picture, c.area, c.rows, [&](QPainter& painter) {
            ++bands;
            EXPECT_LE(painter.device()->height(), c.rows);
            circle(painter); // each band draws its share
        });
        EXPECT_EQ(bands, c.bands);
        // The same circle drawn whole, kept to the area's rows.
        QImage whole(picture.size(), QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(c.ratio);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            circle(painter);
        }
        // Rows outside the area are wiped from the reference. For an area outside the picture that
        // is all of it, which matches a picture no band has touched.
        PictureSurface::clear(whole, QRegion(whole.rect()).subtracted(c.area.intersected(whole.rect())));
        EXPECT_EQ(picture, whole);
    }
}
