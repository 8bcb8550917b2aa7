/*
 * Checks how application IDs become icons, names and window matches, against a private set of
 * desktop entries. A fixture shared by the whole process writes entries and solid-colour pictures
 * to a temporary folder and points the XDG variables there before anything is looked up. The icon
 * tests then tell the source of a picture by the colour of one pixel, and a cache hit by the
 * icon's cache key and the lookup counter. The last test adds an entry while running and waits for
 * the generation number to move before asking again.
 */
#include "app/panels/AppIcons.h"
#include "app/panels/AppChangeWatch.h"
#include "app/panels/DesktopApps.h"
#include "app/view/IconThemeLookup.h"

#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// The desktop entries every test of this program sees. GIO reads the XDG folders once per
// process, so they are made once, before the first lookup, and kept to the end.
class TestApps final {
public:
    TestApps()
    {
        const auto apps = m_root.path() / "data" / "applications";
        std::filesystem::create_directories(apps);
        std::filesystem::create_directories(m_root.path() / "data" / "pixmaps");
        // A theme of the desktop's lookup that only holds one icon, as Adwaita alone holds
        // some on a real system.
        const auto legacy = m_root.path() / "data" / "icons" / "Adwaita" / "48x48" / "legacy";
        std::filesystem::create_directories(legacy);
        std::ofstream(m_root.path() / "data" / "icons" / "Adwaita" / "index.theme")
            << "[Icon Theme]\nName=Adwaita\nDirectories=48x48/legacy\n\n[48x48/legacy]\nSize=48\nType=Fixed\n";
        // Each picture has one flat colour, so a single pixel tells which file an icon came from:
        // green from the Adwaita theme, red from an absolute path, blue from the unthemed pixmaps
        // folder.
        QImage green(48, 48, QImage::Format_ARGB32);
        green.fill(QColor(0, 255, 0));
        green.save(QString::fromStdString((legacy / "sorvane-test-green.png").string()));
        // Stays empty and becomes XDG_DATA_HOME, so that entries from the home of whoever runs the
        // tests cannot mix in.
        std::filesystem::create_directories(m_root.path() / "home");
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        red.save(QString::fromStdString((m_root.path() / "red.png").string()));
        QImage blue(32, 32, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        blue.save(QString::fromStdString((m_root.path() / "data" / "pixmaps" / "sorvane-test-blue.png").string()));
        // A file that exists under an image name but cannot be decoded, a different failure from a
        // path that leads nowhere.
        std::ofstream(m_root.path() / "text.png") << "not an image\n";

        entry(apps, "sorvane.test.FileIcon", "Name=File Icon\nIcon=" + (m_root.path() / "red.png").string());
        entry(apps, "sorvane.test.ThemeIcon", "Name=Theme Icon\nIcon=sorvane-test-blue");
        entry(apps, "sorvane.test.WithExtension", "Name=With Extension\nIcon=sorvane-test-blue.png");
        entry(apps, "sorvane.test.AdwaitaIcon", "Name=Adwaita Icon\nIcon=sorvane-test-green");
        entry(apps, "sorvane.test.NoIcon", "Name=No Icon");
        entry(apps, "sorvane.test.MissingFile", "Name=Missing\nIcon=/nonexistent/sorvane/missing.png");
        entry(apps, "sorvane.test.NotImage", "Name=Not Image\nIcon=" + (m_root.path() / "text.png").string());
        entry(apps, "sorvane.test.MissingTheme", "Name=Missing Theme\nIcon=sorvane-test-no-such-icon");
        // The window class is unlike both the ID and the name, so a match on it can only come from
        // StartupWMClass.
        entry(apps, "sorvane.test.Classy", "Name=Classy\nStartupWMClass=ClassyWindow");

        ::setenv("XDG_DATA_DIRS", (m_root.path() / "data").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root.path() / "home").c_str(), 1);
    }

    [[nodiscard]] std::filesystem::path apps() const { return m_root.path() / "data" / "applications"; }

    // The ID becomes the file name, and `lines` holds further keys separated by newlines, without
    // a last one. The stream is a temporary, so the file is written out and closed when the
    // statement ends.
    static void entry(const std::filesystem::path& folder, const std::string& id, const std::string& lines)
    {
        std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nExec=true\n" << lines << "\n";
    }

    // The XDG variables keep pointing into this folder, so it has to last as long as lookups are
    // made.
    TempFolder m_root;
};

// Builds the entries at the first call and returns the same object afterwards, so any test may
// call it without writing the files twice.
const TestApps& testApps()
{
    static TestApps apps;
    return apps;
}

QRgb centre(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().pixel(16, 16);
}

class AppIconsTest : public testing::Test {
protected:
    // The entries come before the Qt application, so that the environment is already set when Qt
    // or GIO first reads it.
    void SetUp() override
    {
        testApps();
        qtTestApp();
        // What Qt reports on a bare window manager, where its own search finds nothing.
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
};

} // namespace

TEST_F(AppIconsTest, IconsFromAFileOrTheThemeAndReadOncePerID)
{
    // The counter runs on across tests, so only differences count. The difference of two needs
    // both IDs to be new to the cache: a test placed before this one must not ask for them.
    const int before = AppIcons::lookups();
    const QIcon file = AppIcons::icon("sorvane.test.FileIcon");
    EXPECT_EQ(centre(file), qRgb(255, 0, 0));
    const QIcon themed = AppIcons::icon("sorvane.test.ThemeIcon");
    EXPECT_EQ(centre(themed), qRgb(0, 0, 255));
    EXPECT_EQ(AppIcons::lookups(), before + 2);
    // Again: from the cache, the same icon.
    EXPECT_EQ(AppIcons::icon("sorvane.test.FileIcon").cacheKey(), file.cacheKey());
    EXPECT_EQ(AppIcons::lookups(), before + 2);
}

TEST_F(AppIconsTest, ThemeNamesGoThroughTheDesktopsOwnLookup)
{
    // Qt's theme is hicolor here, which holds none of these: each is found by the lookup
    // the symbols use, in a theme, in the unthemed folders, or by a name with its extension.
    struct Case {
        const char* id;
        QRgb colour;
    };
    const Case kCases[] = {
        {"sorvane.test.AdwaitaIcon", qRgb(0, 255, 0)},
        {"sorvane.test.ThemeIcon", qRgb(0, 0, 255)},
        {"sorvane.test.WithExtension", qRgb(0, 0, 255)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        const QIcon icon = AppIcons::icon(c.id);
        // Ruling out the placeholder first separates an icon that was not found from one found in
        // the wrong place, which the colour then shows.
        EXPECT_NE(icon.cacheKey(), AppIcons::placeholder().cacheKey());
        EXPECT_EQ(centre(icon), c.colour);
    }
}

TEST_F(AppIconsTest, EveryKindOfMissingIconGivesThePlaceholder)
{
    // Equal cache keys mean the very same icon, not just one that looks alike, so callers can
    // recognise a missing icon by comparing keys.
    const qint64 placeholder = AppIcons::placeholder().cacheKey();
    EXPECT_FALSE(AppIcons::placeholder().isNull());
    EXPECT_NE(qAlpha(AppIcons::placeholder().pixmap(64).toImage().pixel(10, 32)), 0);
    // Each ID fails for its own reason: no entry, an entry without Icon, a dead path, an
    // undecodable file, an unknown theme name, then IDs that are empty, climb out of the folder or
    // hold a newline.
    for (const char* id : {"com.example.NotInstalled", "sorvane.test.NoIcon", "sorvane.test.MissingFile",
                           "sorvane.test.NotImage", "sorvane.test.MissingTheme", "", "../../etc/passwd",
                           "bad\nid"}) {
        SCOPED_TRACE(id);
        const QIcon icon = AppIcons::icon(id);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.cacheKey(), placeholder);
    }
    // The placeholder is cached too: asking again reads nothing.
    const int before = AppIcons::lookups();
    (void)AppIcons::icon("com.example.NotInstalled");
    EXPECT_EQ(AppIcons::lookups(), before);
}

TEST_F(AppIconsTest, DesktopAppsNamesAndWindowClasses)
{
    EXPECT_EQ(DesktopApps::displayName("sorvane.test.Classy"), "Classy");
    EXPECT_EQ(DesktopApps::displayName("com.example.NotInstalled"), std::nullopt);
    EXPECT_EQ(DesktopApps::displayName("sorvane.test/Classy"), std::nullopt);
    EXPECT_EQ(DesktopApps::displayName(""), std::nullopt);
    EXPECT_EQ(DesktopApps::idForWindowClass("classy", "ClassyWindow"), "sorvane.test.Classy");
    // Here the instance matches an entry's ID apart from case, while the class matches nothing.
    EXPECT_EQ(DesktopApps::idForWindowClass("sorvane.test.noicon", "Whatever"), "sorvane.test.NoIcon");
    EXPECT_EQ(DesktopApps::idForWindowClass("", ""), std::nullopt);
    EXPECT_EQ(DesktopApps::idForWindowClass("nothing", "Nothing"), std::nullopt);
    // An app without an icon still gives a value, but an empty one; an optional without a value is
    // a different answer.
    const auto none = DesktopApps::icon("sorvane.test.NoIcon");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(DesktopApps::icon("sorvane.test.ThemeIcon")->themeNames.value(0), "sorvane-test-blue");
}

TEST_F(AppIconsTest, DesktopAppsNameTheAppOfANotificationsAppName)
{
    // The text can match the ID or the display name, in both cases ignoring case. This one can
    // only be the ID, as the name is just "Classy".
    EXPECT_EQ(DesktopApps::idForName("SORVANE.TEST.CLASSY"), "sorvane.test.Classy");
    EXPECT_EQ(DesktopApps::idForName("no icon"), "sorvane.test.NoIcon");
    EXPECT_EQ(DesktopApps::idForName("Theme Icon"), "sorvane.test.ThemeIcon");
    EXPECT_EQ(DesktopApps::idForName("Nobody"), std::nullopt);
    EXPECT_EQ(DesktopApps::idForName(""), std::nullopt);
}

TEST_F(AppIconsTest, DesktopAppsNameAnAppInstalledWhileRunningOnAnyThread)
{
    const std::unique_ptr<AppChangeWatch> watch = DesktopApps::followChanges();
    ASSERT_TRUE(watch->isFollowing());
    // Asked before the entry exists, so that an index built by this miss must be renewed for the
    // later lookups to succeed.
    EXPECT_EQ(DesktopApps::idForName("Late Arrival"), std::nullopt);
    // Taken before the file is written; read afterwards, it might already include the change and
    // the loop would wait in vain.
    const std::uint64_t before = DesktopApps::generation();
    TestApps::entry(testApps().apps(), "sorvane.test.Late", "Name=Late Arrival");
    // The watch hears GIO on its own thread: no event loop runs here, as none of GLib's
    // runs in the app.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (DesktopApps::generation() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(DesktopApps::generation(), before) << "GIO never told the change";
    std::optional<std::string> fromAnotherThread;
    // Joined at once, so the result is complete before it is read and the captured reference stays
    // valid.
    std::thread([&] { fromAnotherThread = DesktopApps::idForName("late arrival"); }).join();
    EXPECT_EQ(fromAnotherThread, "sorvane.test.Late");
    EXPECT_EQ(DesktopApps::idForName("Late Arrival"), "sorvane.test.Late");
    EXPECT_EQ(DesktopApps::idForName("no icon"), "sorvane.test.NoIcon") << "the rest stays";

}
