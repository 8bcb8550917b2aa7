#include "core/notifications/NotificationStoreWriter.h"

#include "core/notifications/NotificationDatabase.h"
#include "core/paths/HUDPaths.h"
#include "core/support/PrivateFolder.h"
#include "core/support/UniqueFD.h"
#include "core/support/Utf8.h"

#include <plist/plist.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr int kBusyTimeoutMs = 500;
constexpr std::string_view kHeader {"SQLite format 3\0", 16};

constexpr const char* kSchema =
    // Takes effect on a new file only; useIncrementalVacuum() converts an older one.
    "PRAGMA auto_vacuum=INCREMENTAL;"
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    // A log that a checkpoint could not truncate shrinks to this when it starts over.
    "PRAGMA journal_size_limit=4194304;" // NotificationStoreWriter::kCheckpointBytes
    "CREATE TABLE IF NOT EXISTS app (app_id INTEGER PRIMARY KEY, identifier TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS record (rec_id INTEGER PRIMARY KEY AUTOINCREMENT, app_id INTEGER NOT NULL,"
    " data BLOB, delivered_date REAL);"
    "CREATE INDEX IF NOT EXISTS record_delivered ON record (delivered_date);";

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

struct FreePlist {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, FreePlist>;

// Problems that may pass (a full disk, a lock, a refused open): the entry waits. Every
// other failure means the file is no store we can use.
bool mayPass(int result)
{
    switch (result & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

// Valid UTF-8 of at most `limit` bytes, cut before a whole character.
std::string cut(const std::string& text, std::size_t limit)
{
    return Utf8::cut(Utf8::repaired(text), limit);
}

int run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Bytes of the file at `path` (stat, which opens nothing), 0 when there is none.
std::int64_t fileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// The number a PRAGMA answers, -1 when it answers none.
std::int64_t pragmaNumber(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return -1;
    const StatementPtr statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : -1;
}

// A store made without auto_vacuum (or with FULL, which moves pages at every commit)
// is rebuilt once with INCREMENTAL, so that free pages can be given back later. A
// failure leaves a store that works, only larger.
void useIncrementalVacuum(sqlite3* db)
{
    constexpr std::int64_t kIncremental = 2;
    if (pragmaNumber(db, "PRAGMA auto_vacuum") != kIncremental)
        (void)run(db, "PRAGMA auto_vacuum=INCREMENTAL; VACUUM;");
}

} // namespace

std::string NotificationStoreWriter::defaultPath()
{
    return HUDPaths::folder() + "/notifications.db";
}

NotificationStoreWriter::NotificationStoreWriter(std::string path, std::function<void(const std::string&)> log)
    : m_path(std::move(path))
    , m_log(std::move(log))
{
}

NotificationStoreWriter::~NotificationStoreWriter()
{
    close();
}

std::string NotificationStoreWriter::recordData(const Entry& entry)
{
    PlistPtr root(plist_new_dict());
    plist_t request = plist_new_dict();
    const auto put = [&](const char* key, const std::string& text) {
        if (!text.empty())
            plist_dict_set_item(request, key, plist_new_string(cut(text, kMaxText).c_str()));
    };
    put("titl", entry.title);
    put("subt", entry.subtitle);
    put("body", entry.body);
    plist_dict_set_item(root.get(), "req", request);
    plist_dict_set_item(root.get(), "date", plist_new_real(entry.date - NotificationDatabase::kReferenceDate));
    plist_dict_set_item(root.get(), "uuid", plist_new_string(Utf8::repaired(entry.uuid).c_str()));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    std::string data = bytes ? std::string(bytes, length) : std::string();
    plist_to_bin_free(bytes);
    return data;
}

bool NotificationStoreWriter::isFolderPrivate()
{
    const std::filesystem::path file(m_path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (PrivateFolder::isPrivate(folder))
        return true;
    note("the notification store is not kept: the folder " + folder.string()
         + " is not private (it must be a folder of this user that no one else can write to)");
    return false;
}

bool NotificationStoreWriter::prepareFile()
{
    // Made here rather than by SQLite, so it is 0600 whatever the umask. No link is
    // followed and no FIFO waited on; what opened is checked, not what the path was.
    // The second pass makes a new file where the first found someone else's.
    for (int pass = 0; pass < 2; ++pass) {
        const int create = pass == 0 ? O_CREAT : O_CREAT | O_EXCL;
        UniqueFD fd(::open(m_path.c_str(), O_RDWR | create | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
        if (fd.get() < 0) {
            note((pass == 0 ? "cannot open the notification store " : "cannot make the notification store ") + m_path
                 + ": " + std::strerror(errno));
            return false;
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            note("the notification store " + m_path + " is not a file");
            return false;
        }
        if (info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) {
            // Someone else may hold it open already; only a new file is private.
            note("the notification store " + m_path + " was not private to this user; it is made anew");
            if (pass == 1)
                return false;
            ::close(fd.release());
            replaceBrokenFile();
            continue;
        }
        // 0600 exactly: SQLite makes -wal and -shm with this mode, and with none at
        // all (a store set to 000) with its default 0644.
        if ((info.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) {
            note("cannot make the notification store " + m_path + " private: " + std::strerror(errno));
            return false;
        }
        m_device = info.st_dev;
        m_inode = info.st_ino;
        // Closed here, before SQLite opens the file: no lock of a connection of ours
        // exists yet.
        return true;
    }
    return false;
}

bool NotificationStoreWriter::companionsAreOurs()
{
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string file = m_path + suffix;
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0)
            continue; // made with the store's mode when SQLite needs it
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            return false;
        // Only this user can put or swap entries in the private folder, so the path
        // names the file just looked at.
        if ((info.st_mode & 07777) != 0600 && ::chmod(file.c_str(), 0600) != 0)
            return false;
    }
    return true;
}

bool NotificationStoreWriter::open(double now)
{
    close();
    const std::filesystem::path file(m_path);
    if (file.has_parent_path()) {
        if (const auto made = PrivateFolder::create(file.parent_path()); !made) {
            note("cannot make the folder of the notification store " + m_path + ": " + made.error().error.message());
            return false;
        }
    }
    if (!isFolderPrivate() || !prepareFile())
        return false;

    for (int attempt = 0; attempt < 2; ++attempt) {
        int result = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            result = run(m_db, kSchema);
        }
        if (result == SQLITE_OK) {
            // Dropped at every opening: what is past the age, then past the count.
            StatementPtr prune;
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v2(m_db, "DELETE FROM record WHERE delivered_date < ?", -1, &raw, nullptr);
            prune.reset(raw);
            sqlite3_bind_double(raw, 1, now - kMaxAge - NotificationDatabase::kReferenceDate);
            result = sqlite3_step(raw) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_db);
            if (result == SQLITE_OK)
                result = run(m_db,
                             "DELETE FROM record WHERE rec_id <= (SELECT MAX(rec_id) FROM record) - 10000;"
                             "DELETE FROM app WHERE app_id NOT IN (SELECT app_id FROM record);");
        }
        if (result == SQLITE_OK && !companionsAreOurs()) {
            close();
            note("the journal of the notification store " + m_path + " is not this user's; it is made anew");
            replaceBrokenFile();
            if (attempt == 1 || !prepareFile())
                return false;
            continue;
        }
        if (result == SQLITE_OK) {
            useIncrementalVacuum(m_db);
            keepSmall();
            return true;
        }
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(result);
        close();
        if (mayPass(result) || attempt == 1) {
            note("cannot open the notification store " + m_path + ": " + message);
            return false;
        }
        note("the notification store " + m_path + " could not be used (" + message + "); it is made anew");
        replaceBrokenFile();
        if (!prepareFile())
            return false;
    }
    return false;
}

bool NotificationStoreWriter::append(Entry entry, double now)
{
    queue(std::move(entry));
    return flush(now);
}

void NotificationStoreWriter::queue(Entry entry)
{
    if (m_waiting.size() >= kMaxWaiting) {
        m_waiting.pop_front();
        // Once until a write goes through: between two failing flushes this line and
        // the flush's own would take turns and never repeat one text.
        if (!m_droppedNoted)
            note("the notification store " + m_path + " cannot be written; the oldest waiting records are dropped");
        m_droppedNoted = true;
    }
    m_waiting.push_back(std::move(entry));
}

bool NotificationStoreWriter::flush(double now)
{
    int replaced = 0;
    while (!m_waiting.empty()) {
        if ((!m_db || !isStillOurs()) && !open(now))
            return false;
        switch (writeWaiting()) {
        case Outcome::written:
            m_waiting.clear();
            m_lastProblem.clear();
            m_droppedNoted = false;
            if (fileSize(m_path + "-wal") > kCheckpointBytes)
                keepSmall();
            return true;
        case Outcome::retry:
            note("cannot write the notification store " + m_path + ": " + m_writeFailure);
            close();
            return false;
        case Outcome::broken:
            note("the notification store " + m_path + " could not be written (" + m_writeFailure
                 + "); it is made anew");
            close();
            if (++replaced > 1)
                return false;
            replaceBrokenFile();
            break;
        }
    }
    return true;
}

bool NotificationStoreWriter::isStillOurs()
{
    // Deleted, replaced, made readable to others or overwritten with something else
    // while open: the connection would go on writing where no reader looks, or
    // where others read. stat() opens nothing, so SQLite's locks stay.
    if (!isFolderPrivate())
        return false;
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != m_device
        || info.st_ino != m_inode || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0)
        return false;
    if ((info.st_mode & 07777) != 0600 && ::chmod(m_path.c_str(), 0600) != 0)
        return false;
    if (!companionsAreOurs())
        return false;
    // The header, read through the descriptor SQLite holds. A file still empty has
    // not had its first page written yet.
    if (info.st_size == 0)
        return true;
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle
        || !handle->pMethods)
        return false;
    std::array<char, kHeader.size()> header {};
    return handle->pMethods->xRead(handle, header.data(), static_cast<int>(header.size()), 0) == SQLITE_OK
           && std::string_view(header.data(), header.size()) == kHeader;
}

NotificationStoreWriter::Outcome NotificationStoreWriter::writeWaiting()
{
    const auto fail = [this]() {
        // Taken before the rollback, whose own message would replace it.
        const int code = sqlite3_errcode(m_db);
        m_writeFailure = sqlite3_errmsg(m_db);
        run(m_db, "ROLLBACK");
        return mayPass(code) ? Outcome::retry : Outcome::broken;
    };
    const auto prepare = [this](const char* sql) {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr);
        return StatementPtr(raw);
    };
    if (run(m_db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        m_writeFailure = sqlite3_errmsg(m_db);
        return mayPass(sqlite3_errcode(m_db)) ? Outcome::retry : Outcome::broken;
    }

    auto addApp = prepare("INSERT OR IGNORE INTO app (identifier) VALUES (?)");
    auto findApp = prepare("SELECT app_id FROM app WHERE identifier = ?");
    auto addRecord = prepare("INSERT INTO record (app_id, data, delivered_date) VALUES (?, ?, ?)");
    if (!addApp || !findApp || !addRecord)
        return fail();
    for (const Entry& entry : m_waiting) {
        const std::string app = Utf8::repaired(entry.app);
        sqlite3_reset(addApp.get());
        sqlite3_bind_text(addApp.get(), 1, app.data(), static_cast<int>(app.size()), SQLITE_STATIC);
        if (sqlite3_step(addApp.get()) != SQLITE_DONE)
            return fail();

        sqlite3_reset(findApp.get());
        sqlite3_bind_text(findApp.get(), 1, app.data(), static_cast<int>(app.size()), SQLITE_STATIC);
        if (sqlite3_step(findApp.get()) != SQLITE_ROW)
            return fail();
        const std::int64_t appID = sqlite3_column_int64(findApp.get(), 0);

        const std::string data = recordData(entry);
        sqlite3_reset(addRecord.get());
        sqlite3_bind_int64(addRecord.get(), 1, appID);
        sqlite3_bind_blob(addRecord.get(), 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        sqlite3_bind_double(addRecord.get(), 3, entry.date - NotificationDatabase::kReferenceDate);
        if (sqlite3_step(addRecord.get()) != SQLITE_DONE)
            return fail();
    }
    // Once for the whole batch: the numbers only grow, so the newest kMaxRecords stay
    // exactly as if each record had been capped on its own.
    if (run(m_db, "DELETE FROM record WHERE rec_id <= (SELECT MAX(rec_id) FROM record) - 10000") != SQLITE_OK)
        return fail();
    addApp.reset();
    findApp.reset();
    addRecord.reset();
    if (run(m_db, "COMMIT") != SQLITE_OK)
        return fail();
    return Outcome::written;
}

void NotificationStoreWriter::keepSmall()
{
    if (!m_db)
        return;
    if (pragmaNumber(m_db, "PRAGMA freelist_count") > kMaxFreePages)
        (void)run(m_db, "PRAGMA incremental_vacuum");
    // Without waiting: a reader of another process on an older snapshot keeps the log
    // for now, and the next flush tries again.
    sqlite3_busy_timeout(m_db, 0);
    (void)sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

void NotificationStoreWriter::replaceBrokenFile()
{
    close();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = m_path + suffix;
        struct stat info {};
        // Only our own files: a folder or anything else at the path stays.
        if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(file.c_str());
    }
}

void NotificationStoreWriter::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void NotificationStoreWriter::note(const std::string& problem)
{
    if (problem == m_lastProblem)
        return;
    m_lastProblem = problem;
    if (m_log)
        m_log(problem);
}
