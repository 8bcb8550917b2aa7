// An app's icon in the orb on a bare window manager (openbox, no desktop environment, no Qt
// platform theme), where Qt's own theme search knows only hicolor.
#include "app/layers/FrameClock.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbArt.h"
#include "app/orb/OrbView.h"
#include "app/panels/AppIcons.h"
#include "app/panels/HudWindow.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/NoWaterBaker.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11Orb.h"
#include "tests/testkit/X11TestApp.h"
#include "tests/testkit/X11Windows.h"

#include <QFileInfo>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Adwaita holds this one in its legacy folders; hicolor does not.
constexpr const char* kAdwaitaOnly = "mail-unread";

// The mean brightness (0 ... 255) of the window's pixels over the icon's middle: the
// envelope is near white, the placeholder's middle a faint grey over the water.
double iconMiddleBrightness(const std::string& app, const std::string& name)
{
    X11Orb<NoWaterBaker> orb({{app, name}});
    if (!orb.show() || !orb.settle())
        return -1;
    HudWindow& panel = orb.bar->orbPanel();
    OrbView& view = orb.bar->orbView();
    const OrbLayers::IconLayer* icon = view.layers().icon(app);
    if (!icon)
        return -1;
    const QPointF centre = view.squareOrigin() + QPointF(icon->pose.position.x, icon->pose.position.y);
    const double scale = view.devicePixelRatioF();
    const QPoint at = ((QPointF(view.mapTo(&panel, QPoint(0, 0))) + centre) * scale).toPoint();
    // Painted, then read back from the X server.
    view.repaint();
    QCoreApplication::processEvents();
    const QRect patch(at - QPoint(3, 3), QSize(7, 7));
    const QImage pixels = windowPixels(x11Desktop().display(), uint32_t(panel.winId()), patch);
    if (pixels.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            sum += qGray(pixels.pixel(x, y));
    return sum / (pixels.width() * pixels.height());
}

} // namespace

TEST(OrbAppIconsX11Test, AnIconOnlyAdwaitaHoldsDrawsInTheOrbNotThePlaceholder)
{
    if (!QFileInfo(QStringLiteral("/usr/share/icons/Adwaita/48x48/legacy/%1.png").arg(kAdwaitaOnly)).isFile())
        GTEST_SKIP() << "no Adwaita icon theme (adwaita-icon-theme)";
    // What a bare window manager gives: Qt picks no platform theme and no settings daemon answers.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"})
        ::unsetenv(name);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // The entry is read from a data folder of the test's own, before the first lookup.
    TempFolder data;
    data.write("applications/sorvane.test.Mail.desktop",
               std::string("[Desktop Entry]\nType=Application\nName=Mail\nExec=true\nIcon=") + kAdwaitaOnly + "\n");
    data.write("applications/sorvane.test.Iconless.desktop",
               "[Desktop Entry]\nType=Application\nName=Iconless\nExec=true\nIcon=sorvane-test-no-such-icon\n");
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    REQUIRE_X11_DESKTOP();

    EXPECT_NE(AppIcons::icon("sorvane.test.Mail").cacheKey(), AppIcons::placeholder().cacheKey());
    EXPECT_EQ(AppIcons::icon("sorvane.test.Iconless").cacheKey(), AppIcons::placeholder().cacheKey());
    const double mail = iconMiddleBrightness("sorvane.test.Mail", "Mail");
    const double placeholder = iconMiddleBrightness("sorvane.test.Iconless", "Iconless");
    ASSERT_GE(mail, 0) << "the orb's window could not be read";
    ASSERT_GE(placeholder, 0);
    EXPECT_GT(mail, placeholder + 40) << "mail " << mail << ", placeholder " << placeholder;
}
