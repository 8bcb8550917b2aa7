/*
 * Checks how text wraps at a width, how a line limit elides the last line and how font sizes map
 * to pixels. Line counts are mostly compared with each other or with widths from QFontMetricsF,
 * because exact wrapping depends on the installed fonts. One test also draws a limited block and
 * looks for ink row by row.
 */
#include "app/view/TextBlock.h"

#include "app/view/Fonts.h"
#include "tests/testkit/TestApplication.h"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class TextBlockTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

const QString kWords = QStringLiteral("Lunch moved to one o'clock, bring the slides and the printed notes for everyone");

TEST_F(TextBlockTest, CountsLinesAtAWidth)
{
    const TextBlock block(kWords, Fonts::system(13.5));
    EXPECT_EQ(block.lineCount(10000), 1);
    const int narrow = block.lineCount(124);
    EXPECT_GE(narrow, 3);
    EXPECT_GE(block.lineCount(100), narrow);
    // Empty text still occupies one line. A width of 0, tried next, must give a usable count too.
    EXPECT_EQ(TextBlock(QString(), Fonts::system(13.5)).lineCount(124), 1);
    EXPECT_GE(block.lineCount(0), narrow);
}

TEST_F(TextBlockTest, BoldRunTakesMoreRoom)
{
    const QString text = QStringLiteral("Wide Wonderful Wombats");
    const QFont font = Fonts::system(13.5);
    // Fits the regular text with 2 pixels to spare, so the wider bold glyphs need a second line.
    // The third constructor argument is the length of the bold run, here the whole text.
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 2;
    EXPECT_EQ(TextBlock(text, font).lineCount(width), 1);
    EXPECT_EQ(TextBlock(text, font, static_cast<int>(text.size())).lineCount(width), 2);
}

TEST_F(TextBlockTest, LineLimitElidesTheLastLine)
{
    TextBlock block(kWords, Fonts::system(13.5), 5);
    block.setMaxLines(3);
    const double width = 124;
    ASSERT_GT(block.lineCount(width), 3);
    EXPECT_NEAR(block.height(width), 3 * block.lineHeight(), 1e-9);
    const QString last = block.lastLineText(width);
    EXPECT_TRUE(last.endsWith(QChar(0x2026))) << last.toStdString();
    EXPECT_LE(QFontMetricsF(Fonts::system(13.5)).horizontalAdvance(last), width + 1);

    block.setMaxLines(20);
    EXPECT_FALSE(block.lastLineText(width).endsWith(QChar(0x2026)));

    // Drawn: ink in the three lines, nothing below them.
    block.setMaxLines(3);
    QImage image(140, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    block.draw(p, {8, 0}, width, Qt::black);
    p.end();
    auto inkInRows = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).alpha() > 100;
        return n;
    };
    const int lh = static_cast<int>(block.lineHeight());
    EXPECT_GT(inkInRows(0, lh), 0);
    EXPECT_GT(inkInRows(2 * lh, 3 * lh), 0);
    // lh has lost the fraction of the line height, so the third line may reach slightly past 3 *
    // lh; the extra row allows for that.
    EXPECT_EQ(inkInRows(3 * lh + 1, 80), 0);
}

TEST_F(TextBlockTest, FontSizesArePixelsOnEveryDevice)
{
    const QFont font = Fonts::system(20);
    const QString sample = QStringLiteral("Hello, sorvane");
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    // The image acts as a second paint device: equal advances show that text width does not change
    // with the device.
    EXPECT_NEAR(QFontMetricsF(font).horizontalAdvance(sample), QFontMetricsF(font, &image).horizontalAdvance(sample),
                0.01);
    // Points times DPI over 72 leads back to the 20 pixels asked for.
    EXPECT_NEAR(QFontInfo(font).pointSizeF() * Fonts::defaultDpi() / 72, 20, 0.01);
    EXPECT_EQ(Fonts::bold(10).weight(), QFont::Bold);
    QFont bad;
    Fonts::setSize(bad, -3);
    EXPECT_GT(bad.pointSizeF(), 0);
}

} // namespace
