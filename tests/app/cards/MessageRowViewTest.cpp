#include "app/cards/MessageRowView.h"

#include "tests/app/cards/CardsTestSupport.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kRatio = 2;
constexpr double kNow = 1'800'000'000;

// The said text's ink: the words are drawn in the opaque ink, the count and the age in
// fainter tones and the avatar's letter in a palette colour, all lighter than this.
bool isInk(const QColor& c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 110;
}

struct Blob {
    int left = 1 << 20;
    int right = -1;
    int top = 1 << 20;
    int bottom = -1;
    int pixels = 0;
};

// The ink's connected pieces inside the rows [top, bottom] of the image.
std::vector<Blob> blobs(const QImage& image, int top, int bottom)
{
    std::vector<int> seen(static_cast<std::size_t>(image.width() * image.height()), 0);
    std::vector<Blob> out;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (seen[static_cast<std::size_t>(y * image.width() + x)] || !isInk(image.pixelColor(x, y)))
                continue;
            Blob blob;
            std::vector<QPoint> stack{{x, y}};
            seen[static_cast<std::size_t>(y * image.width() + x)] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                blob.left = std::min(blob.left, p.x());
                blob.right = std::max(blob.right, p.x());
                blob.top = std::min(blob.top, p.y());
                blob.bottom = std::max(blob.bottom, p.y());
                ++blob.pixels;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < top || q.x() >= image.width() || q.y() > bottom)
                        continue;
                    auto& mark = seen[static_cast<std::size_t>(q.y() * image.width() + q.x())];
                    if (!mark && isInk(image.pixelColor(q))) {
                        mark = 1;
                        stack.push_back(q);
                    }
                }
            }
            out.push_back(blob);
        }
    return out;
}

// The bands of image rows that hold ink between the columns [left, right].
std::vector<std::pair<int, int>> inkBands(const QImage& image, int left, int right)
{
    std::vector<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = left; x <= right && !ink; ++x)
            ink = isInk(image.pixelColor(x, y));
        if (ink && !inside)
            bands.push_back({y, y});
        if (ink)
            bands.back().second = y;
        inside = ink;
    }
    return bands;
}

TEST(MessageRowViewTest, TextIsWrappedAtTheWidthItIsDrawnInAndItsEllipsisIsWhole)
{
    ASSERT_TRUE(CardsTest::hasPinnedFont());
    const std::string words = "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
                              "incididunt ut labore et dolore magna aliqua Ut enim ad minim veniam quis nostrud";
    struct Case {
        const char* name;
        double age;
        int count;
    };
    const Case cases[] = {
        {"now", 5, 1},          {"59-min", 59 * 60, 1},      {"now-x2", 5, 2},
        {"59-min-x2", 59 * 60, 2}, {"now-x120", 5, 120}, {"59-min-x120", 59 * 60, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteGroup::Entry entry{AppNotification{.id = c.name, .app = "org.Chat", .title = "Ada", .body = words},
                                     c.count};
        const MessageRowView row(entry);
        ASSERT_EQ(row.lines(), 3);
        const double date = kNow - c.age;
        const QRectF said = row.saidRect(kNow, date);

        // The lines as laid out: each within the width, the last one cut with "…".
        const auto lines = row.saidLayouts(said.width());
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines)
            EXPECT_LE(line->lineAt(0).naturalTextWidth(), said.width() + 0.01);
        EXPECT_TRUE(lines.back()->text().endsWith(QChar(0x2026))) << lines.back()->text().toStdString();

        QImage image(static_cast<int>(MessageRowView::kWidth * kRatio), static_cast<int>(row.height() * kRatio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kRatio);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            row.paint(painter, kNow, date);
        }
        CardsTest::save(image, std::string("row-") + c.name);

        // No ink of the words past the width they are drawn in.
        const int right = static_cast<int>(std::ceil(said.right() * kRatio));
        for (int y = 0; y < image.height(); ++y)
            for (int x = right + 1; x < image.width(); ++x)
                ASSERT_FALSE(isInk(image.pixelColor(x, y))) << "ink at " << x / kRatio << ", " << y / kRatio;

        // The last line ends in three whole dots: small, alike, on one baseline, evenly spaced.
        const auto bands = inkBands(image, static_cast<int>(said.left() * kRatio), right);
        ASSERT_EQ(bands.size(), 3u);
        auto pieces = blobs(image, bands.back().first, bands.back().second);
        std::sort(pieces.begin(), pieces.end(), [](const Blob& a, const Blob& b) { return a.right < b.right; });
        ASSERT_GE(pieces.size(), 4u);
        const Blob* dots[] = {&pieces[pieces.size() - 3], &pieces[pieces.size() - 2], &pieces[pieces.size() - 1]};
        for (const Blob* dot : dots) {
            EXPECT_LE(dot->right - dot->left, 4);
            EXPECT_LE(dot->bottom - dot->top, 4);
            EXPECT_NEAR(dot->bottom, dots[0]->bottom, 1);
            EXPECT_NEAR(dot->pixels, dots[0]->pixels, 3);
        }
        EXPECT_NEAR(dots[2]->left - dots[1]->left, dots[1]->left - dots[0]->left, 1);
        // The dots sit on the line, not lifted like the top of a cut letter.
        EXPECT_GE(dots[0]->bottom, bands.back().second - 8);
    }
}

TEST(MessageRowViewTest, TheWordsGoUpToTheCountAndTheAge)
{
    ASSERT_TRUE(CardsTest::hasPinnedFont());
    const auto row = [](int count) {
        return MessageRowView({AppNotification{.id = "s", .app = "org.Chat", .title = "Ada", .body = "See you"}, count});
    };
    // Beside "now" alone the text has more room than it was measured in, beside "59 min"
    // and a count less: one line either way, whole where it fits and cut where it does not.
    const MessageRowView wide = row(1);
    const MessageRowView narrow = row(120);
    EXPECT_EQ(wide.lines(), 1);
    EXPECT_EQ(narrow.lines(), 1);
    const QRectF roomy = wide.saidRect(kNow, kNow - 5);
    const QRectF tight = narrow.saidRect(kNow, kNow - 59 * 60);
    EXPECT_GT(roomy.width(), MessageRowText::kWideMeasure);
    EXPECT_LT(tight.width(), MessageRowText::kNarrowMeasure);
    EXPECT_GT(tight.left(), 24);
    EXPECT_LT(tight.right(), MessageRowView::kWidth - 10 - 30);

    const auto roomyLines = wide.saidLayouts(roomy.width());
    ASSERT_EQ(roomyLines.size(), 1u);
    EXPECT_EQ(roomyLines.front()->text(), QStringLiteral("Ada See you"));
    for (const auto& line : narrow.saidLayouts(tight.width()))
        EXPECT_LE(line->lineAt(0).naturalTextWidth(), tight.width());
}

} // namespace

TEST(MessageRowViewTest, MixedScriptsAreLaidOutInTheTextsOwnDirection)
{
    ASSERT_TRUE(CardsTest::hasPinnedFont());
    // The direction comes from the first strong character of the whole text, not of each
    // drawn line: a line that starts in the other script keeps the paragraph's order, the
    // ellipsis at its end.
    struct Case {
        const char* name;
        const char* body;
        bool rightToLeft;
    };
    const Case kCases[] = {
        {"cyrillic-then-arabic", "Привет, мир — مرحبا بالعالم", false},
        {"latin-long", "Meeting moved to noon — مرحبا بالعالم — Привет, мир — مرحبا بالعالم — Привет, мир — "
                       "مرحبا بالعالم — Привет, мир — مرحبا بالعالم — Привет, мир — مرحبا بالعالم — Привет",
         false},
        {"arabic-first", "مرحبا بالعالم — Привет, мир", true},
        {"arabic-long", "مرحبا بالعالم — Привет, мир — مرحبا بالعالم — Привет, мир — مرحبا بالعالم — Привет, мир — "
                        "مرحبا بالعالم — Привет, мир — مرحبا بالعالم — Привет, мир — مرحبا",
         true},
    };
    const auto strong = [](QChar c) {
        const auto d = c.direction();
        return d == QChar::DirL ? 1 : (d == QChar::DirR || d == QChar::DirAL) ? -1 : 0;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const NoteGroup::Entry entry{AppNotification{.id = c.name, .app = "org.Chat", .body = c.body}, 1};
        const MessageRowView row(entry);
        const QRectF said = row.saidRect(kNow, kNow);
        const auto lines = row.saidLayouts(said.width());
        ASSERT_FALSE(lines.empty());
        for (std::size_t n = 0; n < lines.size(); ++n) {
            SCOPED_TRACE(n);
            const QTextLine line = lines[n]->lineAt(0);
            const QString text = lines[n]->text();
            // Runs of the two directions follow each other in the paragraph's direction.
            for (int i = 0; i < text.size(); ++i)
                for (int j = i + 1; j < text.size(); ++j) {
                    if (strong(text[i]) == 0 || strong(text[j]) == 0 || strong(text[i]) == strong(text[j]))
                        continue;
                    const double xi = line.cursorToX(i);
                    const double xj = line.cursorToX(j);
                    ASSERT_EQ(c.rightToLeft, xi > xj) << i << " " << j << " in " << text.toStdString();
                }
            // Set against the leading edge; a cut line ends at the trailing one in "…".
            const auto inked = [&](int from, int length) {
                QRectF box;
                for (const QGlyphRun& run : line.glyphRuns(from, length))
                    box |= run.boundingRect();
                return box;
            };
            const QRectF all = inked(-1, -1);
            if (c.rightToLeft)
                EXPECT_NEAR(all.right(), said.width(), 1.5);
            else
                EXPECT_NEAR(all.left(), 0, 1.5);
            if (text.endsWith(QChar(0x2026))) {
                const QRectF dots = inked(static_cast<int>(text.size()) - 1, 1);
                if (c.rightToLeft)
                    EXPECT_NEAR(dots.left(), all.left(), 0.5);
                else
                    EXPECT_NEAR(dots.right(), all.right(), 0.5);
            }
        }
        if (std::string(c.name).ends_with("long")) {
            EXPECT_TRUE(lines.back()->text().endsWith(QChar(0x2026)));
        }

        QImage image(static_cast<int>(MessageRowView::kWidth * kRatio), static_cast<int>(row.height() * kRatio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kRatio);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            row.paint(painter, kNow, kNow);
        }
        CardsTest::save(image, std::string("row-bidi-") + c.name);
    }
}
