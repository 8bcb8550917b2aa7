#include "app/panels/AppIcons.h"

#include "app/panels/DesktopApps.h"
#include "app/view/IconThemeLookup.h"
#include "core/support/ThreadChecker.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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
        // A name written with its file's extension, as old entries do, is looked up as
        // written in the unthemed folders and without the extension in the themes.
        QString file = IconThemeLookup::system().find(name);
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (file.isEmpty() && (suffix == QLatin1String("png") || suffix == QLatin1String("svg")
                               || suffix == QLatin1String("xpm")))
            file = IconThemeLookup::system().find(name.left(name.size() - suffix.size() - 1));
        if (QIcon icon = fromFile(file); !icon.isNull())
            return icon;
    }
    return {};
}

QIcon load(const std::string& desktopID)
{
    const auto source = DesktopApps::icon(desktopID);
    if (!source || source->isEmpty())
        return {};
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
