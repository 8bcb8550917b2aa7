#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

struct sqlite3;

// The notification store of this desktop, written by the recorder of the session bus
// and read by NotificationDatabase like any other store of that shape: an `app` table
// of identifiers and a `record` table whose blob is a binary property list with "req"
// {"titl", "subt", "body"}, "date" and "uuid".
//
// The file (WAL journal) keeps at most the newest kMaxRecords records; records older
// than kMaxAge are dropped when it is opened. The file is ours alone: when it is
// deleted or replaced it is made anew, and a file there that is no usable store is
// replaced by an empty one. While nothing can be written there (the path is a folder,
// the disk refuses) entries wait in memory, at most kMaxWaiting of them, and go first
// once the file can be written again.
//
// Private: the store is written only in a private folder (PrivateFolder::isPrivate),
// else entries wait and one line says why. The store, its -wal and its -shm are this
// user's and mode 0600 whenever they are written: SQLite gives the journal files the
// store's mode, so the store is put back to 0600 before SQLite may make them, and
// their modes are checked before every write. A store of another user, or one that
// others could read, is no store of ours: it is replaced, never written into.
//
// Locks: while the connection is open nothing else of this process opens or closes
// the store's path (closing any descriptor of a file drops every POSIX lock the
// process holds on it, SQLite's included). Whether the file is still ours is asked
// with stat() of the path and a read through SQLite's own descriptor.
//
// Disk: one flush writes every waiting entry in one transaction. When the write-ahead
// log has passed kCheckpointBytes after a flush, and at every opening, it is
// checkpointed with TRUNCATE, so it holds at most kCheckpointBytes plus one flush's
// pages (a checkpoint costs a few fsyncs, too many for every single notification);
// then free pages past kMaxFreePages are given back (incremental vacuum). No
// statement of the writer stays open across a commit: an unfinished one is a reader
// whose snapshot keeps every checkpoint from running. Bound: store + WAL stay under
// kDiskBound (16 MiB) with 10,000 records of ordinary size (a few hundred bytes of
// text each, as chat and mail notifications are); a long run does not add to it.
//
// One thread (whoever calls it). Never throws; problems go to `log` once per text,
// and the lines name the file and SQLite's message, never a notification's text.
class NotificationStoreWriter final {
public:
    struct Entry {
        std::string app;
        std::string title;
        std::string subtitle;
        std::string body;
        double date = 0; // seconds since 1970
        std::string uuid;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr std::int64_t kMaxRecords = 10'000;
    static constexpr double kMaxAge = 7 * 24 * 3600.0;
    static constexpr std::size_t kMaxWaiting = 1'000;
    // Bytes of each text kept; the rest is cut. Keeps a record's property list below
    // 64 KiB, whose binary form the reader takes (larger ones use 3-byte offsets).
    static constexpr std::size_t kMaxText = 8 * 1024;
    // Log bytes past which a flush checkpoints the log.
    static constexpr std::int64_t kCheckpointBytes = 4 << 20;
    // Free pages kept for reuse before a checkpoint gives them back to the file system.
    static constexpr std::int64_t kMaxFreePages = 256;
    // The stated bound of store + WAL bytes for 10,000 records of ordinary size.
    static constexpr std::int64_t kDiskBound = 16 << 20;

    // The store's place: "notifications.db" in the support folder.
    [[nodiscard]] static std::string defaultPath();

    NotificationStoreWriter(std::string path, std::function<void(const std::string&)> log);
    ~NotificationStoreWriter();
    NotificationStoreWriter(const NotificationStoreWriter&) = delete;
    NotificationStoreWriter& operator=(const NotificationStoreWriter&) = delete;

    // Opens (or makes) the file and drops what is too old or too many at `now`
    // (seconds since 1970). Answers whether the file is open.
    [[nodiscard]] bool open(double now);

    // Writes one entry, after any that were waiting, in one transaction. False when it
    // has to wait.
    [[nodiscard]] bool append(Entry entry, double now);

    // Adds one entry to those waiting, without touching the file; the next flush()
    // writes them. Past kMaxWaiting the oldest waiting entry is dropped.
    void queue(Entry entry);

    // Writes every waiting entry in one transaction (the count cap applied to the
    // whole), then checkpoints a log past kCheckpointBytes. False when they have to wait.
    [[nodiscard]] bool flush(double now);

    [[nodiscard]] std::size_t waiting() const { return m_waiting.size(); }
    [[nodiscard]] const std::string& path() const { return m_path; }

    // The property list of one record (binary), as the reader decodes it.
    [[nodiscard]] static std::string recordData(const Entry& entry);

private:
    enum class Outcome { written, retry, broken };
    [[nodiscard]] bool isStillOurs();
    [[nodiscard]] bool isFolderPrivate();
    [[nodiscard]] bool prepareFile();
    [[nodiscard]] bool companionsAreOurs();
    void close();
    [[nodiscard]] Outcome writeWaiting();
    void keepSmall();
    void replaceBrokenFile();
    void note(const std::string& problem);

    std::string m_path;
    std::function<void(const std::string&)> m_log;
    sqlite3* m_db = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::deque<Entry> m_waiting;
    std::string m_lastProblem;
    std::string m_writeFailure; // SQLite's message for the last failed write
    bool m_droppedNoted = false;
};
