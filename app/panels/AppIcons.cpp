#include "app/panels/AppIcons.h"

#include "app/panels/DesktopApps.h"
#include "core/support/ThreadChecker.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <gio/gio.h>

#include <unordered_map>

namespace AppIcons {

namespace {

// Kept for the whole process and never destroyed: icons must not outlive the
// application object during static destruction.
std::unordered_map<std::string, QIcon>& cache()
{
    static auto* icons = new std::unordered_map<std::string, QIcon>();
    return *icons;
}

int& lookupCount()
{
    static int count = 0;
    return count;
}

QString gnomeIconTheme()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    // g_settings_new aborts on a missing schema, so look it up first.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return {};
    QString theme;
    if (g_settings_schema_has_key(schema, "icon-theme")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* name = g_settings_get_string(settings, "icon-theme");
        theme = QString::fromUtf8(name);
        g_free(name);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return theme;
}

void prepareThemeOnce()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QStringList paths = QIcon::fallbackSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/pixmaps"))) {
        paths << QStringLiteral("/usr/share/pixmaps");
        QIcon::setFallbackSearchPaths(paths);
    }
    if (QIcon::themeName().isEmpty()) {
        // Without a theme Qt looks nowhere, not even in the fallback paths; hicolor is the
        // base every icon theme inherits from.
        const QString theme = gnomeIconTheme();
        QIcon::setThemeName(theme.isEmpty() ? QStringLiteral("hicolor") : theme);
    }
}

QIcon fromFile(const QString& path)
{
    // QIcon takes any path and fails only when drawn; check that it is an image now.
    QImageReader reader(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !reader.canRead())
        return {};
    QIcon icon(path);
    return icon.availableSizes().isEmpty() && icon.pixmap(64).isNull() ? QIcon() : icon;
}

QIcon fromTheme(const QStringList& names)
{
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (QFileInfo(name).isAbsolute()) {
            if (QIcon icon = fromFile(name); !icon.isNull())
                return icon;
            continue;
        }
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

QIcon load(const std::string& desktopID)
{
    const auto source = DesktopApps::icon(desktopID);
    if (!source || source->isEmpty())
        return {};
    prepareThemeOnce();
    if (!source->filePath.isEmpty())
        return fromFile(source->filePath);
    return fromTheme(source->themeNames);
}

} // namespace

QIcon placeholder()
{
    static const QIcon* icon = new QIcon([] {
        // A dashed rounded square, the app-shaped outline of "no icon here".
        QPixmap pixmap(128, 128);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(140, 140, 150), 6, Qt::DashLine, Qt::RoundCap);
        pen.setDashPattern({2.2, 2.2});
        p.setPen(pen);
        p.setBrush(QColor(140, 140, 150, 40));
        p.drawRoundedRect(QRectF(14, 14, 100, 100), 24, 24);
        p.end();
        return QIcon(pixmap);
    }());
    return *icon;
}

QIcon icon(const std::string& desktopID)
{
    [[maybe_unused]] static const ThreadChecker* mainThread = new ThreadChecker();
    SORVANE_CHECK_THREAD(*mainThread);
    auto& icons = cache();
    if (auto found = icons.find(desktopID); found != icons.end())
        return found->second;
    ++lookupCount();
    QIcon loaded = load(desktopID);
    if (loaded.isNull())
        loaded = placeholder();
    icons.emplace(desktopID, loaded);
    return loaded;
}

int lookups()
{
    return lookupCount();
}

} // namespace AppIcons
