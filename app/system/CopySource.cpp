/*
 * Turns the file operations a feed reports into card commands for the store. One path chooses
 * folders: refreshFolders() asks for the mount points and watchFolders() hands the chosen list to
 * the feed. The other follows operations: began() records an id and starts the poll timer, poll()
 * passes samples to the tracker, and ended() closes the card's story and stops the timer after the
 * last id. A shared pointer must own the object before start(), or the weak callbacks find nothing
 * and do nothing.
 */
#include "app/system/CopySource.h"

#include "core/support/Log.h"
#include "core/system/CopyWatchList.h"

#include <cmath>
#include <filesystem>
#include <utility>

CopySource::CopySource(WidgetStore& store, FileProgressFeed& feed, VolumeReader& volumes, MountEvents& mounts,
                       TimeSource& time, Settings settings)
    : m_store(store)
    , m_feed(feed)
    , m_volumes(volumes)
    , m_mounts(mounts)
    , m_time(time)
    , m_settings(std::move(settings))
{
    if (!m_settings.isDirectory)
        m_settings.isDirectory = [](const std::string& path) {
            // The error_code overload makes an unreadable path count as no directory instead of
            // throwing.
            std::error_code error;
            return std::filesystem::is_directory(path, error);
        };
}

void CopySource::start()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Connected before the feed gets its first folders, so that no operation it publishes from
    // them is missed.
    m_published = m_feed.published.connect(
        [this](const std::string& id, const std::string& folderName) { began(id, folderName); });
    m_withdrawn = m_feed.withdrawn.connect([this](const std::string& id) { ended(id); });
    refreshFolders();
    m_folderTimer = m_time.makeTimer(Timer::Precision::VeryCoarse, Timer::Mode::Common);
    m_folderTimer->onFire = [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->refreshFolders();
    };
    m_folderTimer->start(kFolderInterval);
    m_mounts.listen([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->refreshFolders();
    });
}

std::vector<std::string> CopySource::extraFolders(const char* value)
{
    std::vector<std::string> out;
    if (!value)
        return out;
    // For "/a::/b:" the pieces are "/a", an empty one that is dropped, and "/b"; the last colon
    // leaves an empty rest, which ends the loop.
    std::string_view rest = value;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto piece = rest.substr(0, colon);
        if (!piece.empty())
            out.emplace_back(piece);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

void CopySource::refreshFolders()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Until the reader answers, further calls only leave a mark, and the folders already watched
    // stay as they are.
    if (m_waitingForVolumes) {
        m_refreshAgain = true;
        return;
    }
    // Set before the call: were it set afterwards, an answer given inside mountPoints() would
    // leave it up and block every later refresh.
    m_waitingForVolumes = true;
    m_volumes.mountPoints([weak = weak_from_this()](VolumeReader::MountPoints points) {
        if (auto self = weak.lock())
            self->watchFolders(points);
    });
}

void CopySource::watchFolders(const VolumeReader::MountPoints& points)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Cleared first, because the refresh at the end would otherwise only mark itself again.
    m_waitingForVolumes = false;
    // Nothing on a network or FUSE mount is looked at: its server may never answer.
    // The test is by the path's spelling; a link into such a mount is not seen.
    const auto isWatchable = [&](const std::string& path) {
        for (const auto& mount : points.unreliable) {
            // A mount "/mnt/nas" covers "/mnt/nas" and "/mnt/nas/in" but not "/mnt/nas2", where
            // the next character is no slash. The root needs its own case: in "/home" the
            // character after "/" is "h".
            const bool under = path == mount || mount == "/"
                || (path.starts_with(mount) && path.size() > mount.size() && path[mount.size()] == '/');
            if (under)
                return false;
        }
        // Comes after the prefix test because the directory test itself could hang on a dead
        // mount.
        return m_settings.isDirectory(path);
    };
    m_folders = CopyWatchList::folders(m_settings.home, points.volumes, m_settings.extra, isWatchable);
    m_feed.watch(m_folders);
    Log::diagnose("listening for copies and downloads in " + std::to_string(m_feed.watchedCount()) + " folders");
    if (std::exchange(m_refreshAgain, false))
        refreshFolders();
}

void CopySource::began(const std::string& id, const std::string& folderName)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // An id already followed is ignored, so the tracker sees one beginning until the id is
    // withdrawn.
    if (m_following.contains(id))
        return;
    m_following.insert(id);
    startPolling();
    // Without a sample the tracker still starts, knowing only the folder's name.
    if (const auto snapshot = m_feed.sample(id))
        m_tracker.began(id, *snapshot, m_time.wallTime());
    else
        m_tracker.began(id, FileProgressSnapshot {.folderName = folderName}, m_time.wallTime());
}

void CopySource::startPolling()
{
    // ended() stops the timer but keeps it, so a later operation restarts the same one.
    if (m_pollTimer && m_pollTimer->isActive())
        return;
    if (!m_pollTimer) {
        m_pollTimer = m_time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common);
        m_pollTimer->onFire = [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->poll();
        };
    }
    m_pollTimer->start(kPollInterval);
}

void CopySource::poll()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.wallTime();
    // began() and ended() change this set, which could invalidate the iterator; the feed's rule of
    // emitting no signal inside sample() keeps them out during that call.
    for (const auto& id : m_following) {
        const auto snapshot = m_feed.sample(id);
        if (!snapshot)
            continue; // its withdrawal is on its way
        apply(m_tracker.update(id, *snapshot, now), now, true);
    }
}

void CopySource::ended(const std::string& id)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_following.erase(id) == 0)
        return;
    const double now = m_time.wallTime();
    // The feed still answers with the last state here, so the tracker gets the final figures
    // before the end. Posts from this step reach the store without a report line; those from the
    // end step may write one.
    if (const auto snapshot = m_feed.sample(id))
        apply(m_tracker.update(id, *snapshot, now), now, false);
    apply(m_tracker.ended(id, now), now, true);
    if (m_following.empty() && m_pollTimer)
        m_pollTimer->stop();
}

void CopySource::apply(const std::vector<Command>& commands, double now, bool report)
{
    for (const auto& command : commands) {
        // A refused command is only logged, and the rest of the list still goes through.
        if (const auto answer = m_store.apply(command, now); !answer)
            Log::diagnose("a copy card was refused: " + answer.error().message);
        if (!report)
            continue;
        if (const auto* post = command.as<Command::Post>(); post && Log::isDiagnosing())
            Log::write(reportLine(post->widget));
    }
}

std::string CopySource::reportLine(const HUDWidget& widget)
{
    long long percent = 0;
    // A missing, infinite or NaN value stays 0. The clamp keeps llround within long long: 0.426
    // gives 43, while 1e20 stops at 1e15.
    if (widget.value && std::isfinite(*widget.value))
        percent = std::llround(std::fmax(-1e15, std::fmin(1e15, *widget.value * 100)));
    return "copy card: " + widget.symbol.value_or("-") + " " + std::to_string(percent) + "% ["
        + widget.detail.value_or("") + "]";
}
