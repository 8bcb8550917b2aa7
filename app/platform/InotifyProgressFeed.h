#pragma once

#include "core/support/ThreadChecker.h"

#include "app/platform/BlockingWorker.h"
#include "app/system/FileProgressFeed.h"
#include "app/time/TimeSource.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

// Copies and downloads as files that grow in the watched folders, since Linux has
// no cross-process progress reports. One inotify instance with a non-recursive
// watch per folder:
// - published: a file created after watching began that gains bytes, or a partial
//   download (".part", ".crdownload", ".download") as soon as it is created;
//   hidden files (".name") never;
// - sampled: its size now as the bytes done; the total from a same-named file held
//   open by another process of this user (the copy's source), looked up in /proc
//   now and then on a worker thread (the walk stats through other processes'
//   files, which may sit on a hung mount), else unknown; "Downloading" for partial downloads (their name
//   shown without the suffix), else "Copying";
// - renamed within the watched folders (both halves of the rename paired by their
//   cookie): followed on under the new name; a partial download given another
//   partial name goes on (browsers name a download once they know its name);
// - withdrawn: closed after writing (complete: the total becomes its size), a
//   partial download given its final name or moved out of the watched folders
//   (complete likewise, under the final name), deleted, moved away, its folder
//   gone, or kIdleSeconds without growth.
// At most kMaxFollowed operations and kMaxCandidates newly created files are kept,
// so a flood of files costs bounded memory. Main thread only.
class InotifyProgressFeed final : public QObject, public FileProgressFeed {
public:
    static constexpr std::size_t kMaxFollowed = 32;
    static constexpr std::size_t kMaxCandidates = 1024;
    static constexpr double kIdleSeconds = 5.0;
    static constexpr double kIdleCheck = 1.0;
    static constexpr double kSourceLookupEvery = 2.0;
    // The copy rules' first card comes after 1 s: the total, looked up on the worker,
    // is there by then.
    static constexpr double kSourceLookupAfter = 0.5;

    explicit InotifyProgressFeed(TimeSource& time, QObject* parent = nullptr);
    ~InotifyProgressFeed() override;

    void watch(const std::vector<std::string>& folders) override;
    [[nodiscard]] std::size_t watchedCount() const override { return m_folders.size(); }
    [[nodiscard]] std::optional<FileProgressSnapshot> sample(const std::string& id) override;

    // Reads every pending event now (the notifier calls this; tests may too).
    void readEvents();

    [[nodiscard]] std::size_t followedCount() const { return m_followed.size(); }
    [[nodiscard]] std::size_t candidateCount() const { return m_candidates.size(); }
    [[nodiscard]] bool isReady() const { return m_fd >= 0; }
    // Source lookups on the worker whose answer has not come.
    [[nodiscard]] std::size_t pendingLookups() const { return m_lookups; }

    // The name shown for a file, and whether it is a partial download.
    [[nodiscard]] static bool isPartialDownload(const std::string& name);
    [[nodiscard]] static std::string shownName(const std::string& name);
    // The card id of the n-th operation: "copy-" and n in base 36.
    [[nodiscard]] static std::string cardID(std::uint64_t n);

private:
    struct Folder {
        std::string path;
        std::string name;
    };
    struct Followed {
        std::string id;
        std::string path;
        std::string fileName;
        std::string folderName;
        bool download = false;
        std::int64_t size = 0;
        double lastGrowth = 0;
        std::optional<std::int64_t> total;
        double lookedUpAt = -1e300;
        bool lookingUp = false;
        bool withdrawing = false;
    };
    enum class Ending { complete, stopped };

    void handle(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name);
    // Both halves of a rename seen: the file goes on under its new name.
    void moved(const std::string& from, const std::string& to, const std::string& name, const Folder& folder);
    void publish(const std::string& path, const std::string& name, const Folder& folder, std::int64_t size);
    void withdraw(const std::string& path, Ending ending);
    void withdrawLater(const std::string& path);
    void checkIdle();
    void lookUpSource(Followed& f);
    // Forgets a watched folder (not its kernel watch) and the files created in it; answers
    // the followed operations under it, for the caller to withdraw.
    [[nodiscard]] std::vector<std::string> forgetFolder(int wd);

    TimeSource& m_time;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::map<int, Folder> m_folders;           // watch descriptor -> folder
    std::map<std::string, int> m_watchByPath;  // folder path -> watch descriptor
    std::map<std::string, Followed> m_followed; // file path -> operation
    std::map<std::string, std::string> m_idToPath;
    std::map<std::string, std::uint64_t> m_candidates; // created, not yet grown: path -> order
    std::map<std::uint32_t, std::string> m_movedAway;  // within one read: rename cookie -> old path
    std::uint64_t m_nextCandidate = 0;
    std::uint64_t m_nextID = 1;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::size_t m_lookups = 0;
    std::unique_ptr<Timer> m_idleTimer;
    BlockingWorker m_worker; // last: its answers reach the members above
};
