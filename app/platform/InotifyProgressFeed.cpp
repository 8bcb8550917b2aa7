#include "app/platform/InotifyProgressFeed.h"

#include "core/system/VolumeResources.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::array<std::string_view, 3> kPartialSuffixes = {".part", ".crdownload", ".download"};

std::optional<struct stat> statOf(const std::string& path)
{
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0)
        return std::nullopt;
    return s;
}

// The largest same-named regular file, at least `size` bytes, that a process of
// this user holds open, other than the file itself: the source of a copy. Walks
// /proc and stats through open files, which may sit on a mount that hangs: run
// on the worker.
std::optional<std::int64_t> sourceSize(const std::string& path, const std::string& fileName, std::int64_t size)
{
    const auto target = statOf(path);
    const uid_t uid = ::getuid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<std::int64_t> best;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string pidPath = std::string("/proc/") + entry->d_name;
        struct stat owner {};
        if (::stat(pidPath.c_str(), &owner) != 0 || owner.st_uid != uid)
            continue;
        const std::string fdPath = pidPath + "/fd";
        DIR* fds = ::opendir(fdPath.c_str());
        if (!fds)
            continue;
        while (dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            char link[PATH_MAX];
            const std::string fdLink = fdPath + "/" + fd->d_name;
            const ssize_t n = ::readlink(fdLink.c_str(), link, sizeof link - 1);
            if (n <= 0 || link[0] != '/')
                continue;
            const std::string opened(link, static_cast<std::size_t>(n));
            if (opened == path || VolumeResources::lastPathComponent(opened) != fileName)
                continue;
            struct stat source {};
            if (::stat(fdLink.c_str(), &source) != 0 || !S_ISREG(source.st_mode))
                continue;
            if (target && source.st_dev == target->st_dev && source.st_ino == target->st_ino)
                continue;
            if (source.st_size >= size && source.st_size > 0)
                best = std::max<std::int64_t>(best.value_or(0), source.st_size);
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return best;
}

} // namespace

InotifyProgressFeed::InotifyProgressFeed(TimeSource& time, QObject* parent)
    : QObject(parent)
    , m_time(time)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    m_idleTimer = m_time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common);
    m_idleTimer->onFire = [this] { checkIdle(); };
}

InotifyProgressFeed::~InotifyProgressFeed()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InotifyProgressFeed::isPartialDownload(const std::string& name)
{
    return std::any_of(kPartialSuffixes.begin(), kPartialSuffixes.end(), [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.ends_with(suffix);
    });
}

std::string InotifyProgressFeed::shownName(const std::string& name)
{
    for (std::string_view suffix : kPartialSuffixes)
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    return name;
}

std::string InotifyProgressFeed::cardID(std::uint64_t n)
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[n % 36]);
        n /= 36;
    } while (n > 0);
    return "copy-" + digits;
}

void InotifyProgressFeed::watch(const std::vector<std::string>& folders)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_fd < 0)
        return;
    // Folders that left the list go first: a folder reached under two spellings shares one
    // watch, which must not be removed after the spelling that stays has been looked at.
    std::vector<int> leaving;
    for (const auto& [path, wd] : m_watchByPath)
        if (std::find(folders.begin(), folders.end(), path) == folders.end())
            leaving.push_back(wd);
    for (const int wd : leaving) {
        ::inotify_rm_watch(m_fd, wd);
        // Withdrawn after this call: callbacks never run inside it.
        for (const auto& path : forgetFolder(wd))
            withdrawLater(path);
    }
    for (const auto& path : folders) {
        if (m_watchByPath.contains(path))
            continue;
        const int wd = ::inotify_add_watch(m_fd, path.c_str(), kFolderMask);
        if (wd < 0)
            continue; // gone, not a folder, no permission, or out of watches
        if (const auto it = m_folders.find(wd); it != m_folders.end()) {
            // The same folder under another spelling (a link): one watch serves both.
            continue;
        }
        m_folders.emplace(wd, Folder {path, VolumeResources::lastPathComponent(path)});
        m_watchByPath.emplace(path, wd);
    }
}

void InotifyProgressFeed::readEvents()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_fd < 0)
        return;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            const std::string name = event->len > 0 ? std::string(event->name, ::strnlen(event->name, event->len)) : "";
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            handle(event->wd, event->mask, event->cookie, name);
        }
    }
    // The kernel queues both halves of a rename at once: a half without its pair
    // left the watched folders (or came from outside them).
    const auto movedAway = std::exchange(m_movedAway, {});
    for (const auto& [cookie, path] : movedAway) {
        m_candidates.erase(path);
        if (const auto it = m_followed.find(path); it != m_followed.end()) {
            // A partial download moved away is taken for finished, anything else stopped.
            withdraw(path, it->second.download ? Ending::complete : Ending::stopped);
        }
    }
}

void InotifyProgressFeed::handle(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name)
{
    if (mask & IN_Q_OVERFLOW)
        return; // lost events: the idle check still ends what stopped growing
    const auto folderIt = m_folders.find(wd);
    if (folderIt == m_folders.end())
        return;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // A moved folder keeps its watch in the kernel; a deleted one loses it by itself.
        if (mask & IN_MOVE_SELF)
            ::inotify_rm_watch(m_fd, wd);
        for (const auto& path : forgetFolder(wd))
            withdraw(path, Ending::stopped);
        return;
    }
    if (name.empty() || (mask & IN_ISDIR))
        return;
    const Folder folder = folderIt->second;
    const std::string path = folder.path + "/" + name;
    if (mask & IN_MOVED_TO) {
        const auto from = m_movedAway.find(cookie);
        if (from != m_movedAway.end()) {
            const std::string oldPath = from->second;
            m_movedAway.erase(from);
            moved(oldPath, path, name, folder);
            return;
        }
    }
    if (name.front() == '.')
        return; // hidden files are never followed

    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        const auto s = statOf(path);
        if (!s || !S_ISREG(s->st_mode))
            return;
        if (isPartialDownload(name)) {
            publish(path, name, folder, s->st_size);
            return;
        }
        if (m_candidates.size() >= kMaxCandidates) {
            // The oldest creation that never grew makes room.
            const auto oldest = std::min_element(m_candidates.begin(), m_candidates.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            m_candidates.erase(oldest);
        }
        m_candidates[path] = m_nextCandidate++;
        return;
    }
    if (mask & IN_MODIFY) {
        if (const auto it = m_followed.find(path); it != m_followed.end()) {
            if (const auto s = statOf(path); s && s->st_size > it->second.size) {
                it->second.size = s->st_size;
                it->second.lastGrowth = m_time.mediaTime();
            }
            return;
        }
        if (const auto it = m_candidates.find(path); it != m_candidates.end()) {
            const auto s = statOf(path);
            if (!s || !S_ISREG(s->st_mode)) {
                m_candidates.erase(it);
                return;
            }
            if (s->st_size > 0 && m_followed.size() < kMaxFollowed) {
                m_candidates.erase(it);
                publish(path, name, folder, s->st_size);
            }
        }
        return;
    }
    if (mask & IN_CLOSE_WRITE) {
        m_candidates.erase(path);
        if (const auto it = m_followed.find(path); it != m_followed.end() && !it->second.download)
            withdraw(path, Ending::complete);
        return;
    }
    if (mask & IN_MOVED_FROM) {
        // Settled when its other half comes, in this read of the queue.
        if (m_candidates.contains(path) || m_followed.contains(path))
            m_movedAway[cookie] = path;
        return;
    }
    if (mask & IN_DELETE) {
        m_candidates.erase(path);
        if (m_followed.contains(path))
            withdraw(path, Ending::stopped); // a deleted download was cancelled
        return;
    }
}

void InotifyProgressFeed::moved(const std::string& from, const std::string& to, const std::string& name,
                                const Folder& folder)
{
    // Whatever the new name replaced is gone.
    m_candidates.erase(to);
    if (from != to && m_followed.contains(to))
        withdraw(to, Ending::stopped);
    if (const auto candidate = m_candidates.find(from); candidate != m_candidates.end()) {
        const auto order = candidate->second;
        m_candidates.erase(candidate);
        if (name.front() != '.')
            m_candidates[to] = order;
        return;
    }
    auto node = m_followed.extract(from);
    if (node.empty())
        return;
    Followed& f = node.mapped();
    const bool wasDownload = f.download;
    f.path = to;
    f.fileName = shownName(name);
    f.folderName = folder.name;
    f.download = wasDownload || isPartialDownload(name); // a finished download stays one
    m_idToPath[f.id] = to;
    node.key() = to;
    m_followed.insert(std::move(node));
    // A partial download given its final name is finished, under that name; renamed
    // to another partial name (a browser naming its download once known) it goes on.
    // A hidden name is a temporary of its own: the operation has moved away.
    if (name.front() == '.')
        withdraw(to, wasDownload ? Ending::complete : Ending::stopped);
    else if (wasDownload && !isPartialDownload(name))
        withdraw(to, Ending::complete);
}

void InotifyProgressFeed::publish(const std::string& path, const std::string& name, const Folder& folder,
                                  std::int64_t size)
{
    if (m_followed.contains(path) || m_followed.size() >= kMaxFollowed)
        return;
    Followed f;
    f.id = cardID(m_nextID++);
    f.path = path;
    f.fileName = shownName(name);
    f.folderName = folder.name;
    f.download = isPartialDownload(name);
    f.size = size;
    f.lastGrowth = m_time.mediaTime();
    // The source is looked for once the operation has lasted as long as a card
    // takes to appear: a flood of short writes must not walk /proc for each file.
    f.lookedUpAt = m_time.mediaTime() - kSourceLookupEvery + kSourceLookupAfter;
    const std::string id = f.id;
    m_idToPath[id] = path;
    m_followed.emplace(path, std::move(f));
    if (m_idleTimer && !m_idleTimer->isActive())
        m_idleTimer->start(kIdleCheck);
    published.emit(id, folder.name);
}

std::optional<FileProgressSnapshot> InotifyProgressFeed::sample(const std::string& id)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto idIt = m_idToPath.find(id);
    if (idIt == m_idToPath.end())
        return std::nullopt;
    const auto it = m_followed.find(idIt->second);
    if (it == m_followed.end())
        return std::nullopt;
    Followed& f = it->second;
    if (!f.withdrawing) {
        if (const auto s = statOf(f.path); s && s->st_size > f.size) {
            f.size = s->st_size;
            f.lastGrowth = m_time.mediaTime();
        }
        if (!f.total && m_time.mediaTime() - f.lookedUpAt >= kSourceLookupEvery)
            lookUpSource(f);
    }
    FileProgressSnapshot snapshot;
    snapshot.kind = f.download ? "NSProgressFileOperationKindDownloading" : "NSProgressFileOperationKindCopying";
    snapshot.fileName = f.fileName;
    snapshot.completedBytes = f.size;
    snapshot.totalBytes = f.total;
    snapshot.fraction = f.total && *f.total > 0 ? std::min(1.0, static_cast<double>(f.size) / static_cast<double>(*f.total)) : 0;
    snapshot.folderName = f.folderName;
    return snapshot;
}

void InotifyProgressFeed::withdraw(const std::string& path, Ending ending)
{
    const auto it = m_followed.find(path);
    if (it == m_followed.end() || it->second.withdrawing)
        return;
    Followed& f = it->second;
    if (const auto s = statOf(f.path); s && s->st_size > f.size)
        f.size = s->st_size;
    // A file closed complete is as large as it gets: its total is its size.
    if (ending == Ending::complete && (!f.total || *f.total < f.size))
        f.total = f.size;
    f.withdrawing = true;
    const std::string id = f.id;
    withdrawn.emit(id); // may sample the last state
    m_idToPath.erase(id);
    m_followed.erase(path);
    if (m_followed.empty() && m_idleTimer)
        m_idleTimer->stop();
}

void InotifyProgressFeed::withdrawLater(const std::string& path)
{
    QMetaObject::invokeMethod(this, [this, path] { withdraw(path, Ending::stopped); }, Qt::QueuedConnection);
}

void InotifyProgressFeed::checkIdle()
{
    const double now = m_time.mediaTime();
    std::vector<std::string> idle;
    for (auto& [path, f] : m_followed) {
        const auto s = statOf(path);
        if (!s) {
            idle.push_back(path);
            continue;
        }
        if (s->st_size > f.size) {
            f.size = s->st_size;
            f.lastGrowth = now;
        } else if (now - f.lastGrowth >= kIdleSeconds) {
            idle.push_back(path);
        }
    }
    for (const auto& path : idle)
        withdraw(path, Ending::stopped);
}

std::vector<std::string> InotifyProgressFeed::forgetFolder(int wd)
{
    std::vector<std::string> followed;
    const auto it = m_folders.find(wd);
    if (it == m_folders.end())
        return followed;
    const std::string folder = it->second.path + "/";
    m_watchByPath.erase(it->second.path);
    m_folders.erase(it);
    std::erase_if(m_candidates, [&](const auto& c) { return c.first.starts_with(folder); });
    for (const auto& [path, f] : m_followed)
        if (path.starts_with(folder))
            followed.push_back(path);
    return followed;
}

void InotifyProgressFeed::lookUpSource(Followed& f)
{
    f.lookedUpAt = m_time.mediaTime();
    if (f.lookingUp)
        return;
    f.lookingUp = true;
    ++m_lookups;
    m_worker.run([path = f.path, fileName = f.fileName, size = f.size] { return sourceSize(path, fileName, size); },
                 [this, id = f.id](std::optional<std::int64_t> total) {
                     --m_lookups;
                     const auto idIt = m_idToPath.find(id);
                     if (idIt == m_idToPath.end())
                         return; // withdrawn meanwhile
                     Followed& followed = m_followed.at(idIt->second);
                     followed.lookingUp = false;
                     if (total && !followed.total)
                         followed.total = total;
                 });
}
