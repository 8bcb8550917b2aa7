/*
 * Turns a card's action into one request to the caller's Workspace, walking a fixed list of apps
 * or opening a folder URL; failure is logged, not returned.
 */
#include "app/cards/BubbleActions.h"

#include "app/panels/Workspace.h"
#include "core/support/Log.h"

#include <QStandardPaths>
#include <QUrl>

namespace BubbleActions {

namespace {

// Stops at the first app that opens, so list order is preference; an empty list gives false.
bool openFirst(const std::vector<std::string>& apps, Workspace& workspace)
{
    for (const std::string& app : apps)
        if (workspace.openApp(app))
            return true;
    return false;
}

} // namespace

const std::vector<std::string>& storageApps()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<std::string> apps{"org.gnome.baobab", "org.kde.filelight", "org.gnome.Settings",
                                               "gnome-control-center"};
    return apps;
}

const std::vector<std::string>& clockApps()
{
    static const std::vector<std::string> apps{"org.gnome.clocks", "org.kde.kclock"};
    return apps;
}

void perform(BubbleAction action, Workspace& workspace)
{
    switch (action) {
    case BubbleAction::storageSettings:
        if (!openFirst(storageApps(), workspace))
            Log::write("no disk-usage app is installed to show the storage");
        return;
    case BubbleAction::downloadsFolder: {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (folder.isEmpty() || !workspace.openURL(QUrl::fromLocalFile(folder).toString().toStdString()))
            Log::write("the Downloads folder could not be opened");
        return;
    }
    case BubbleAction::clockApp:
        if (!openFirst(clockApps(), workspace))
            Log::write("no clock app is installed");
        return;
    }
}

} // namespace BubbleActions
