#include "app/orb/AbsentFileWatch.h"

#include <QFileSystemWatcher>
#include <QString>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

namespace {

// The nearest folder on the way to `path` that exists, or empty.
std::string nearestFolder(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    while (!folder.empty()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return folder.string();
        if (folder == folder.root_path())
            break;
        folder = folder.parent_path();
    }
    return {};
}

} // namespace

AbsentFileWatch::AbsentFileWatch(std::string path) : m_path(std::move(path))
{
}

AbsentFileWatch::~AbsentFileWatch() = default;

bool AbsentFileWatch::isPresent(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool AbsentFileWatch::wait(std::function<void()> lookAgain)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    cancel();
    if (m_path.empty() || isPresent(m_path))
        return false;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [this](const QString&) { changed(); });
    if (!follow()) {
        cancel();
        return false;
    }
    // Made between the first look and the watch: the watch would never hear of it.
    if (isPresent(m_path)) {
        cancel();
        return false;
    }
    m_lookAgain = std::move(lookAgain);
    return true;
}

void AbsentFileWatch::cancel()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_watcher.reset();
    m_folder.clear();
    m_lookAgain = nullptr;
}

bool AbsentFileWatch::follow()
{
    const std::string folder = nearestFolder(m_path);
    if (folder.empty())
        return false;
    if (folder == m_folder && m_watcher->directories().contains(QString::fromStdString(folder)))
        return true;
    if (!m_folder.empty())
        m_watcher->removePath(QString::fromStdString(m_folder));
    m_folder.clear();
    if (!m_watcher->addPath(QString::fromStdString(folder)))
        return false;
    m_folder = folder;
    return true;
}

void AbsentFileWatch::changed()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // A folder of the way may have come or gone: the watch moves first, then looks, so
    // that nothing made meanwhile goes unseen.
    if (follow() && !isPresent(m_path))
        return;
    auto lookAgain = std::move(m_lookAgain);
    // Not destroyed from inside its own signal: the watcher goes on the next turn.
    m_watcher.release()->deleteLater();
    m_folder.clear();
    m_lookAgain = nullptr;
    if (lookAgain)
        lookAgain();
}
