/*
 * Renders symbols to images and counts pixels to check that listed names draw something other than
 * the fallback, that the tint keeps its alpha, and that unknown names and bad sizes are handled.
 * One list of names drives two tests: the first draws each entry and collects the glyphs on a
 * sheet saved for viewing, the second requires the sorted list to equal the symbol table. The
 * theme test looks the table's icon names up on disk and is skipped where the theme is missing.
 * The fixture calls testApplication() before each test.
 */
#include "app/view/Symbols.h"

#include "app/view/IconThemeLookup.h"

#include "tests/testkit/TestApplication.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Every symbol name the windows and the posted cards' faces use.
const char* const kNames[] = {
    "drop", "app.dashed", "xmark", "checkmark", "lock", "exclamationmark.triangle", "exclamationmark.circle",
    "info.circle", "bell.fill", "macwindow", "hand.raised", "hand.point.up.left", "internaldrive",
    "externaldrive", "battery.0percent", "battery.25percent", "battery.100percent", "battery.100percent.bolt",
    "bubble.left", "exclamationmark.bubble", "checkmark.bubble", "timer", "cable.connector",
    "cable.connector.slash", "arrow.down.to.line", "arrow.down.circle", "arrow.up.circle", "doc.on.doc",
    "folder", "archivebox", "gearshape", "laptopcomputer", "desktopcomputer", "iphone", "ipad", "applewatch",
    "keyboard", "computermouse", "rectangle.and.hand.point.up.left", "camera", "web.camera", "headphones",
    "airpodspro", "mic", "speaker.wave.2", "display", "printer", "gamecontroller", "sdcard", "smartphone", "book", "hammer", "xmark.octagon",
};

// Counts pixels with alpha above 200 whose channels each lie within 2 of the colour. The tolerance
// absorbs rounding from premultiplied storage, and faint antialiased edges are left out, so the
// count covers a glyph's solid parts only.
int pixelsOf(const QImage& image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) <= 2 && std::abs(c.green() - color.green()) <= 2
                && std::abs(c.blue() - color.blue()) <= 2)
                ++n;
        }
    return n;
}

// Counts pixels with the slightest coverage, including the half-transparent ones that pixelsOf()
// drops. The comparison adds 0 or 1 to the sum.
int visiblePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).alpha() > 0;
    return n;
}

class SymbolsTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

TEST_F(SymbolsTest, EveryNamedSymbolDrawsItsOwnGlyphInTheTint)
{
    const QColor ink(15, 23, 34);
    // Same size, tint and ratio as the images below, so a difference can only come from the glyph.
    const QImage fallback = Symbols::image(QStringLiteral("no.such.symbol"), {32, 32}, ink, 2);
    // One 72-pixel cell per name: a 64-pixel glyph with a margin of 4 on each side.
    QImage sheet(static_cast<int>(std::size(kNames)) * 72, 72, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int column = 0;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        EXPECT_TRUE(Symbols::isKnown(n));
        const QImage image = Symbols::image(n, {32, 32}, ink, 2);
        // 32 units at a ratio of 2 make 64 pixels. A wrong size ends the test here, before the
        // sheet is saved.
        ASSERT_EQ(image.size(), QSize(64, 64));
        EXPECT_EQ(image.devicePixelRatio(), 2);
        EXPECT_GT(pixelsOf(image, ink), 20);
        // Loaded from the theme or drawn here, never the stand-in for unknown names.
        EXPECT_NE(image, fallback);
        p.drawImage(QRectF(column * 72 + 4, 4, 64, 64), image);
        ++column;
    }
    p.end();
    // QImage::save() does not create missing directories, so the path has to exist first.
    QDir().mkpath(QStringLiteral(SORVANE_BINARY_DIR "/pictures"));
    sheet.save(QStringLiteral(SORVANE_BINARY_DIR "/pictures/symbols.png"));
}

TEST_F(SymbolsTest, EveryThemeNameOfTheTableIsAnInstalledAdwaitaIcon)
{
    const QStringList bases = IconThemeLookup::systemBases();
    bool installed = false;
    for (const QString& base : bases)
        installed = installed || QFileInfo::exists(base + QStringLiteral("/Adwaita/index.theme"));
    // Without the theme on disk the lookups below would fail for a reason that says nothing about
    // the table.
    if (!installed)
        GTEST_SKIP() << "adwaita-icon-theme is not installed (scripts/deps installs it)";
    IconThemeLookup adwaita(bases, {QStringLiteral("Adwaita")});
    int themed = 0;
    for (const QString& name : Symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        const QString icon = Symbols::themeName(name);
        // An empty theme name means the symbol has no icon to look up in the theme.
        if (icon.isEmpty())
            continue;
        ++themed;
        const QString file = adwaita.find(icon);
        // Adwaita itself, or what it inherits of its own (AdwaitaLegacy in newer releases).
        EXPECT_TRUE(file.contains(QStringLiteral("/Adwaita"))) << icon.toStdString() << " resolves to no file";
        EXPECT_TRUE(file.endsWith(QStringLiteral(".svg"))) << file.toStdString();
    }
    // Keeps the loop from passing without checking anything, as it would if themeName() came back
    // empty throughout.
    EXPECT_GT(themed, 30);
    // The names the windows use are exactly the table's.
    std::vector<QString> used;
    for (const char* name : kNames)
        used.push_back(QString::fromLatin1(name));
    // kNames is grouped by use, so it is sorted for the comparison. That also requires names() to
    // be in ascending order, and a name listed twice in kNames but once in the table fails.
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, Symbols::names());
}

TEST_F(SymbolsTest, UnknownNamesDrawAVisibleFallback)
{
    EXPECT_FALSE(Symbols::isKnown(QStringLiteral("sparkles.tv")));
    const QImage a = Symbols::image(QStringLiteral("sparkles.tv"), {20, 20}, Qt::red);
    const QImage b = Symbols::image(QString(), {20, 20}, Qt::red);
    EXPECT_GT(pixelsOf(a, Qt::red), 30);
    // An unknown name and an empty one share the same fallback picture.
    EXPECT_EQ(a, b);
    // Bad sizes give no image rather than a huge or empty allocation.
    EXPECT_TRUE(Symbols::image(QStringLiteral("drop"), {0, 10}, Qt::red).isNull());
    EXPECT_TRUE(Symbols::image(QStringLiteral("drop"), {1e9, 10}, Qt::red).isNull());
}

TEST_F(SymbolsTest, TintKeepsCoverageAndAlpha)
{
    const QImage white = Symbols::image(QStringLiteral("drop"), {14.45, 14.45}, Qt::white, 2);
    // 14.45 * 2 = 28.9, which comes out as 29 pixels, not cut down to 28.
    EXPECT_EQ(white.size(), QSize(29, 29));
    EXPECT_GT(pixelsOf(white, Qt::white), 10);
    QColor faint = Qt::blue;
    faint.setAlphaF(0.5f);
    const QImage half = Symbols::image(QStringLiteral("xmark"), {16, 16}, faint);
    int maxAlpha = 0;
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x)
            maxAlpha = std::max(maxAlpha, half.pixelColor(x, y).alpha());
    // An alpha of 0.5 is 127.5 of 255, so the strongest pixel should land near 128. The maximum is
    // taken because antialiased edges are fainter.
    EXPECT_NEAR(maxAlpha, 128, 2);
    EXPECT_GT(visiblePixels(half), 10);

    // Painting fits the symbol into the rectangle at the device's pixel ratio.
    QImage canvas(QSize(40, 40) * 2, QImage::Format_ARGB32_Premultiplied);
    // The ratio of 2 makes the 80-pixel canvas 40 units wide. The rectangle from 10 to 30 units
    // thus covers pixels 20 to 59, and pixel (5, 5), checked below, stays outside it.
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    Symbols::paint(p, QRectF(10, 10, 20, 20), QStringLiteral("folder"), Qt::green);
    p.end();
    EXPECT_GT(pixelsOf(canvas, Qt::green), 50);
    EXPECT_EQ(canvas.pixelColor(5, 5).alpha(), 0);
}

} // namespace
