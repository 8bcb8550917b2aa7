/*
 * Builds the Linux adapters into one platform value and gives it, with the card store and the
 * clock, to a SystemSources that is already started when the caller receives it. The folders to
 * watch for copies are gathered on the way: home first, then the desktop's user folders, then
 * those of the variable.
 */
#include "app/shell/SystemSourcesLinux.h"

#include "app/platform/InotifyProgressFeed.h"
#include "app/platform/MountTableReader.h"
#include "app/platform/MountWatcher.h"
#include "app/platform/SysfsPowerFeed.h"
#include "app/platform/SystemPowerFeed.h"
#include "app/platform/UdevUsbFeed.h"
#include "app/platform/VolumeProbe.h"
#include "app/system/CopySource.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

SystemSources::Platform SystemSourcesLinux::platform(TimeSource& time)
{
    SystemSources::Platform p;
    p.power = std::make_unique<SystemPowerFeed>(SysfsPowerFeed::kDefaultRoot, time);
    p.usb = std::make_unique<UdevUsbFeed>();
    p.volumes = std::make_unique<VolumeProbe>(std::make_shared<MountTableReader>());
    p.mounts = std::make_unique<MountWatcher>(time);
    p.files = std::make_unique<InotifyProgressFeed>(time);

    p.copies.home = QDir::homePath().toStdString();
    // The user's own folders (localised names included), then the variable's.
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation,
                                QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // An empty path means Qt found no location. A user folder can be set to the home directory
        // itself, which is already passed as `home`.
        if (!path.isEmpty() && path != QDir::homePath())
            p.copies.extra.push_back(path.toStdString());
    }
    // An unset variable is a null pointer here, which extraFolders() turns into an empty list.
    for (auto& folder : CopySource::extraFolders(std::getenv("SORVANE_COPY_FOLDERS")))
        p.copies.extra.push_back(std::move(folder));
    return p;
}

std::unique_ptr<SystemSourcesLinux> SystemSourcesLinux::startUnlessDisabled(const QStringList& arguments,
                                                                            WidgetStore& store, TimeSource& time)
{
    // Tested before platform() runs, so with this argument no adapter is built; the caller must
    // expect null.
    if (arguments.contains(QStringLiteral("--no-system")))
        return nullptr;
    auto made = std::unique_ptr<SystemSourcesLinux>(new SystemSourcesLinux());
    made->m_sources = std::make_unique<SystemSources>(store, time, platform(time));
    made->m_sources->start();
    return made;
}
