#pragma once

#include "core/support/ThreadChecker.h"

#include "app/system/FileProgressFeed.h"
#include "app/system/MountEvents.h"
#include "app/system/VolumeReader.h"
#include "app/time/TimeSource.h"
#include "core/support/Signal.h"
#include "core/system/CopyTracker.h"
#include "core/widgets/WidgetStore.h"

#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

// The copy and download watcher: follows the operations the feed publishes in the
// folders CopyWatchList chooses, samples each twice a second while any is
// followed, lets the CopyTracker decide when a card is due and applies the cards
// to the store at once. The folders are chosen again every 300 seconds and on
// every mount change, once the volume reader answers (a refresh asked for while it
// has not yet makes one more). Held by a shared pointer: timers and listeners reach it
// weakly. Main thread only; an unwatchable folder only means fewer cards.
class CopySource final : public std::enable_shared_from_this<CopySource> {
public:
    struct Settings {
        std::string home{};
        // Folders watched after the standard ones, the home folder and the volumes
        // (the XDG user folders, then SORVANE_COPY_FOLDERS).
        std::vector<std::string> extra{};
        // The directory test; the file system's by default.
        std::function<bool(const std::string&)> isDirectory{};
    };

    static constexpr double kPollInterval = 0.5;
    static constexpr double kFolderInterval = 300.0;

    CopySource(WidgetStore& store, FileProgressFeed& feed, VolumeReader& volumes, MountEvents& mounts,
               TimeSource& time, Settings settings);

    void start();

    [[nodiscard]] std::size_t followingCount() const { return m_following.size(); }
    [[nodiscard]] bool isPolling() const { return m_pollTimer && m_pollTimer->isActive(); }
    [[nodiscard]] const std::vector<std::string>& folders() const { return m_folders; }

    // The diagnostic line of one posted card: "copy card: doc.on.doc 42% [detail]".
    [[nodiscard]] static std::string reportLine(const HUDWidget& widget);

    // SORVANE_COPY_FOLDERS split at ":", empty pieces dropped.
    [[nodiscard]] static std::vector<std::string> extraFolders(const char* value);

private:
    void refreshFolders();
    void watchFolders(const VolumeReader::MountPoints& points);
    void began(const std::string& id, const std::string& folderName);
    void ended(const std::string& id);
    void startPolling();
    void poll();
    void apply(const std::vector<Command>& commands, double now, bool report);

    WidgetStore& m_store;
    FileProgressFeed& m_feed;
    VolumeReader& m_volumes;
    MountEvents& m_mounts;
    TimeSource& m_time;
    Settings m_settings;
    CopyTracker m_tracker;
    std::set<std::string> m_following; // card ids
    std::vector<std::string> m_folders;
    bool m_waitingForVolumes = false; // the mount points are being read
    bool m_refreshAgain = false;      // and another refresh was asked for meanwhile
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::unique_ptr<Timer> m_pollTimer;
    std::unique_ptr<Timer> m_folderTimer;
    Connection m_published;
    Connection m_withdrawn;
};
