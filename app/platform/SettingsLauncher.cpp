/*
 * Walks the commands in order of preference and stops at the first that starts, passing over empty
 * ones and programs not found.
 */
#include "app/platform/SettingsLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace SettingsLauncher {

bool launchFirstInstalled(const std::vector<std::vector<std::string>>& commands)
{
    for (const auto& command : commands) {
        if (command.empty())
            continue;
        const QString program = QStandardPaths::findExecutable(QString::fromStdString(command.front()));
        if (program.isEmpty())
            continue;
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        // A program that is found but fails to start does not end the search; the next command
        // gets its turn.
        if (QProcess::startDetached(program, arguments))
            return true;
    }
    return false;
}

} // namespace SettingsLauncher
