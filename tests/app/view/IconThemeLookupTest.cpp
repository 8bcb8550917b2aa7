/*
 * Checks how an icon name becomes a file, using small theme trees written to a temporary folder. A
 * lookup takes base folders, theme names and optionally plain folders; it settles the theme order
 * from the index files, then searches each theme's listed folders and at last the plain ones. The
 * static functions tested here derive the bases, plain folders and theme names from environment
 * variables and desktop settings. Results are compared relative to the temporary folder, with an
 * empty path for an icon that is not found.
 */
#include "app/view/IconThemeLookup.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

const char* const kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)";

// Builds the text of an index file; with no parents the Inherits line is left out altogether
// rather than written empty.
std::string index(const std::string& directories, const std::string& inherits, const std::string& sections)
{
    return "[Icon Theme]\nName=Test\nDirectories=" + directories + "\n" + (inherits.empty() ? "" : "Inherits=" + inherits + "\n")
        + "\n" + sections;
}

QString base(const TempFolder& folder, const char* name)
{
    return QString::fromStdString(folder / name);
}

// A path outside the folder comes back unchanged, so a wrong hit shows in full on failure and an
// empty result stays empty.
QString relative(const TempFolder& folder, const QString& path)
{
    const QString root = QString::fromStdString(folder.path().string()) + QLatin1Char('/');
    return path.startsWith(root) ? path.mid(root.size()) : path;
}

TEST(IconThemeLookupTest, SearchesThemesInOrderThenWhatTheyInherit)
{
    TempFolder folder;
    // "Mine" inherits "Parent", which inherits "Mine" again (a cycle) and "hicolor".
    folder.write("a/Mine/index.theme", index("16x16/apps,scalable/apps", "Parent",
                                             "[16x16/apps]\nSize=16\nType=Fixed\n\n[scalable/apps]\nSize=16\nType=Scalable\n"));
    // The lookup goes by file name and folder, so the content need not be a real image.
    folder.write("a/Mine/16x16/apps/only-mine.png", "not really a png");
    folder.write("a/Parent/index.theme", index("scalable/status", "Mine,hicolor", "[scalable/status]\nSize=16\nType=Scalable\n"));
    folder.write("a/Parent/scalable/status/in-parent-symbolic.svg", kSvg);
    folder.write("a/Parent/scalable/status/both-symbolic.svg", kSvg);
    folder.write("a/Mine/scalable/apps/both-symbolic.svg", kSvg);
    // A theme spread over two bases: its index in one, its icons also in the other.
    folder.write("a/hicolor/index.theme", index("48x48/apps", "", "[48x48/apps]\nSize=48\nType=Threshold\n"));
    folder.write("b/hicolor/48x48/apps/in-second-base.png", "x");
    // Listed first, but not installed: it contributes nothing.
    IconThemeLookup lookup({base(folder, "a"), base(folder, "b")},
                           {QStringLiteral("Missing"), QStringLiteral("Mine"), QStringLiteral("Other")});

    // Inherited themes follow the one that names them: Mine brings Parent, and Parent brings
    // hicolor. The cycle back to Mine adds nothing, and neither do the two names without an index.
    EXPECT_EQ(lookup.searchOrder(), (QStringList{"Mine", "Parent", "hicolor"}));
    struct Case {
        const char* name;
        const char* file;
    };
    // An icon found in both themes comes from Mine, the earlier one. A name that contains a path
    // finds nothing, and neither does an empty name.
    const Case cases[] = {
        {"both-symbolic", "a/Mine/scalable/apps/both-symbolic.svg"},
        {"in-parent-symbolic", "a/Parent/scalable/status/in-parent-symbolic.svg"},
        {"only-mine", "a/Mine/16x16/apps/only-mine.png"},
        {"in-second-base", "b/hicolor/48x48/apps/in-second-base.png"},
        {"nowhere", ""},
        {"../Parent/scalable/status/both-symbolic", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relative(folder, lookup.find(QString::fromLatin1(c.name))), QString::fromLatin1(c.file));
        // Asked again, the cached answer is the same.
        EXPECT_EQ(relative(folder, lookup.find(QString::fromLatin1(c.name))), QString::fromLatin1(c.file));
    }
}

TEST(IconThemeLookupTest, PrefersVectorArtThenTheLargestBitmap)
{
    TempFolder folder;
    folder.write("t/Theme/index.theme",
                 index("16x16/a,64x64/a,32x32/a,scalable/a,svgfixed/a", "",
                       "[16x16/a]\nSize=16\n\n[64x64/a]\nSize=64\n\n[32x32/a]\nSize=32\n\n"
                       "[scalable/a]\nSize=16\nType=Scalable\n\n[svgfixed/a]\nSize=24\nType=Fixed\n"));
    for (const char* dir : {"16x16/a", "64x64/a", "32x32/a"})
        folder.write(std::string("t/Theme/") + dir + "/bitmaps.png", "x");
    // The same name as a 16 pixel bitmap, a fixed-size SVG and a scalable one: the scalable one
    // wins although its listed size of 16 is below the fixed folder's 24.
    folder.write("t/Theme/16x16/a/vector.png", "x");
    folder.write("t/Theme/svgfixed/a/vector.svg", kSvg);
    folder.write("t/Theme/scalable/a/vector.svg", kSvg);
    folder.write("t/Theme/svgfixed/a/fixed-only.svg", kSvg);
    IconThemeLookup lookup({base(folder, "t")}, {QStringLiteral("Theme")});
    EXPECT_EQ(relative(folder, lookup.find(QStringLiteral("bitmaps"))), QStringLiteral("t/Theme/64x64/a/bitmaps.png"));
    EXPECT_EQ(relative(folder, lookup.find(QStringLiteral("vector"))), QStringLiteral("t/Theme/scalable/a/vector.svg"));
    // An SVG in a fixed-size folder is still found when there is nothing better.
    EXPECT_EQ(relative(folder, lookup.find(QStringLiteral("fixed-only"))),
              QStringLiteral("t/Theme/svgfixed/a/fixed-only.svg"));
}

TEST(IconThemeLookupTest, BrokenIndexFilesAndFoldersOutsideTheThemeAreIgnored)
{
    TempFolder folder;
    // No [Icon Theme] section: not a theme.
    folder.write("t/NoHead/index.theme", "[scalable/a]\nSize=16\n");
    folder.write("t/NoHead/scalable/a/icon.svg", kSvg);
    // Folders that climb out of the theme, absolute ones, and ones without a section.
    folder.write("t/Escaping/index.theme",
                 index("../NoHead/scalable/a,/etc,unlisted,scalable/a", "",
                       "[../NoHead/scalable/a]\nSize=16\n\n[/etc]\nSize=16\n\n[scalable/a]\nSize=16\nType=Scalable\n"));
    folder.write("t/Escaping/unlisted/other.svg", kSvg);
    folder.write("t/Escaping/scalable/a/kept.svg", kSvg);
    // Garbage lines and an inherited theme named with a path.
    folder.write("t/Garbage/index.theme", "\x01\x02=\n[Icon Theme]\n=x\nInherits=../Escaping, ,Escaping\n"
                                          "Directories=\nno equals sign\n");
    IconThemeLookup lookup({base(folder, "t")},
                           {QStringLiteral("NoHead"), QStringLiteral("Garbage"), QStringLiteral("../t/Escaping")});
    // NoHead lacks its header and "../t/Escaping" is refused as a name, though the path leads to a
    // real theme. Escaping is in the order only because Garbage inherits it.
    EXPECT_EQ(lookup.searchOrder(), (QStringList{"Garbage", "Escaping"}));
    // The file exists in NoHead and would be found if either that theme or the climbing folder
    // were accepted.
    EXPECT_TRUE(lookup.find(QStringLiteral("icon")).isEmpty());
    EXPECT_TRUE(lookup.find(QStringLiteral("other")).isEmpty());
    EXPECT_EQ(relative(folder, lookup.find(QStringLiteral("kept"))), QStringLiteral("t/Escaping/scalable/a/kept.svg"));
}

TEST(IconThemeLookupTest, SystemBasesFollowTheBaseDirectoryVariables)
{
    struct Case {
        const char* home;
        const char* dataHome;
        const char* dataDirs;
        QStringList bases;
        QStringList plain;
    };
    const QStringList defaultPlain{"/usr/local/share/pixmaps", "/usr/share/pixmaps"};
    // In the second row the relative and the empty entry of the data folders are skipped, and
    // /usr/share/pixmaps is added though no entry names it. In the third a relative data home and
    // an empty folder list count as unset, giving the same result as the first row.
    const Case cases[] = {
        {"/h", nullptr, nullptr, {"/h/.icons", "/h/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons"},
         defaultPlain},
        {"/h", "/d", "/x:relative:/y:", {"/h/.icons", "/d/icons", "/x/icons", "/y/icons"},
         {"/x/pixmaps", "/y/pixmaps", "/usr/share/pixmaps"}},
        {"/h", "relative", "", {"/h/.icons", "/h/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons"},
         defaultPlain},
    };
    // Copies the value, because the pointer from getenv may not survive the setenv calls below;
    // nullopt remembers that a variable was not set.
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto home = keep("HOME");
    const auto dataHome = keep("XDG_DATA_HOME");
    const auto dataDirs = keep("XDG_DATA_DIRS");
    // Null removes the variable, which is a different case from setting it to an empty string.
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (const Case& c : cases) {
        set("HOME", c.home);
        set("XDG_DATA_HOME", c.dataHome);
        set("XDG_DATA_DIRS", c.dataDirs);
        // EXPECT lets the test carry on after a mismatch, so the variables are put back at the end
        // for whatever runs next in this process.
        EXPECT_EQ(IconThemeLookup::systemBases(), c.bases);
        EXPECT_EQ(IconThemeLookup::systemPlainFolders(), c.plain);
    }
    set("HOME", home ? home->c_str() : nullptr);
    set("XDG_DATA_HOME", dataHome ? dataHome->c_str() : nullptr);
    set("XDG_DATA_DIRS", dataDirs ? dataDirs->c_str() : nullptr);
}

} // namespace

TEST(IconThemeLookupTest, TheUsersThemeComesFirstWhereTheDesktopNamesOne)
{
    struct Case {
        const char* platform;
        const char* desktop;
        QStringList themes;
    };
    // Adwaita and hicolor close every list, and a theme that is already one of them is not
    // repeated: the last row names Adwaita and still gives two entries.
    const Case kCases[] = {
        // A platform theme names the user's theme; the desktop's setting is not read then.
        {"breeze", "Yaru", {"breeze", "Adwaita", "hicolor"}},
        // A bare window manager: Qt says hicolor or nothing, and the desktop's setting counts.
        {"hicolor", "Yaru", {"Yaru", "Adwaita", "hicolor"}},
        {"", "Yaru", {"Yaru", "Adwaita", "hicolor"}},
        {"hicolor", "", {"Adwaita", "hicolor"}},
        {"Adwaita", "", {"Adwaita", "hicolor"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.platform) + "/" + c.desktop);
        EXPECT_EQ(IconThemeLookup::systemThemes(QString::fromUtf8(c.platform), QString::fromUtf8(c.desktop)), c.themes);
    }
}

TEST(IconThemeLookupTest, UnthemedFoldersComeAfterEveryTheme)
{
    TempFolder folder;
    folder.write("t/Theme/index.theme", index("48/apps", "", "[48/apps]\nSize=48\nType=Fixed\n"));
    folder.write("t/Theme/48/apps/both.png", "x");
    // Two names exist twice: "both" in the theme and in the first plain folder, "plain" in each
    // plain folder with different endings.
    for (const char* file : {"pixmaps/both.png", "pixmaps/plain.xpm", "pixmaps/vector.svg", "later/plain.png"})
        folder.write(file, "x");
    IconThemeLookup lookup({base(folder, "t")}, {QStringLiteral("Theme")},
                           {base(folder, "pixmaps"), base(folder, "later")});
    struct Case {
        const char* name;
        const char* file; // under the folder, or empty for none
    };
    // The theme wins for "both". For "plain" the earlier folder's xpm beats the later folder's
    // png, so folder order counts before file type. The last name would lead to a real file from
    // inside the pixmaps folder, but names with a path are refused here too.
    const Case kCases[] = {
        {"both", "t/Theme/48/apps/both.png"},
        {"plain", "pixmaps/plain.xpm"},
        {"vector", "pixmaps/vector.svg"},
        {"missing", ""},
        {"../pixmaps/plain", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relative(folder, lookup.find(QString::fromUtf8(c.name))), QString::fromUtf8(c.file));
    }
}
