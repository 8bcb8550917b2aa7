#include "core/support/Log.h"

#include "core/support/PrivateFolder.h"

#include <condition_variable>
#include <cerrno>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string folder;
    std::string message;
};

// The serial log queue. Made on first use and never destroyed: lines may be queued
// until the process ends, and a thread must not outlive the object it serves.
class Queue final {
public:
    static Queue& shared()
    {
        static Queue* queue = new Queue;
        return *queue;
    }

    void setFolder(Log::FolderProvider provider)
    {
        std::lock_guard lock(m_mutex);
        m_folder = std::move(provider);
    }

    [[nodiscard]] std::string folder()
    {
        Log::FolderProvider provider;
        {
            std::lock_guard lock(m_mutex);
            provider = m_folder;
        }
        return provider ? provider() : std::string();
    }

    void push(Entry entry)
    {
        bool queued = false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_started) {
                try {
                    std::thread(&Queue::run, this).detach();
                    m_started = true;
                } catch (const std::system_error&) {
                    // No thread to be had now (out of memory or of threads): this line is
                    // written here and the next one tries again. Nothing is queued before
                    // the thread runs, so the lines keep their order.
                }
            }
            if (m_started) {
                m_entries.push_back(std::move(entry));
                queued = true;
            }
        }
        if (queued)
            m_changed.notify_all();
        else
            writeEntry(entry);
    }

    bool drain(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_entries.empty() && !m_busy; });
    }

private:
    Queue() = default;

    static void writeEntry(const Entry& entry)
    {
        Log::appendToFile(entry.folder, Log::timestamp(std::chrono::system_clock::now()) + ' ' + entry.message);
    }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "sorvane.log");
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_entries.empty(); });
            Entry entry = std::move(m_entries.front());
            m_entries.pop_front();
            m_busy = true;
            lock.unlock();
            writeEntry(entry);
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_entries;
    Log::FolderProvider m_folder;
    bool m_started = false;
    bool m_busy = false;
};

// Whether `kind` is new in this run; remembers it.
bool firstTime(std::string_view kind)
{
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    std::lock_guard lock(mutex);
    return seen.emplace(kind).second;
}

void writeStandardError(std::string_view message)
{
    std::string line;
    line.reserve(message.size() + 10);
    line.append("sorvane: ").append(message).push_back('\n');
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The log's own trouble goes to standard error only (the file is what failed), once
// per kind so a bad file does not double every line.
void complainOnce(const std::string& kind, const std::string& message)
{
    if (firstTime("sorvane.log\n" + kind))
        writeStandardError(message);
}

} // namespace

namespace Log {

void setFolder(FolderProvider provider)
{
    Queue::shared().setFolder(std::move(provider));
}

void write(std::string_view message)
{
    writeStandardError(message);

    auto& queue = Queue::shared();
    std::string folder = queue.folder();
    if (!folder.empty())
        queue.push({std::move(folder), std::string(message)});
}

bool writeOnce(std::string_view kind, std::string_view message)
{
    if (!firstTime(kind))
        return false;
    write(message);
    return true;
}

bool isDiagnosing()
{
    const std::string folder = Queue::shared().folder();
    if (folder.empty())
        return false;
    struct stat st {};
    return ::stat((folder + "/diagnose").c_str(), &st) == 0;
}

void diagnose(std::string_view message)
{
    if (isDiagnosing())
        write(message);
}

bool drain(std::chrono::milliseconds timeout)
{
    return Queue::shared().drain(timeout);
}

void appendToFile(const std::string& folder, std::string_view line)
{
    (void)PrivateFolder::create(folder); // a failure shows when the file cannot be opened
    if (!PrivateFolder::isPrivate(folder)) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0)
            complainOnce("folder " + folder, "the log is not kept: the folder " + folder
                             + " is not private (it must be a folder of this user that no one else can write to)");
        return;
    }
    const std::string file = folder + "/sorvane.log";
    const std::string notRegular = "the log is not kept: " + file + " is not a regular file";
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            complainOnce("kind " + file, notRegular);
            return;
        }
        // The mode first: a file of the user's left at 0444 would refuse the open, and
        // every later line would be lost. Only ever a regular file in a private folder,
        // so nothing else's mode is changed.
        if ((st.st_mode & 07777) != 0600)
            (void)::chmod(file.c_str(), 0600);
    }
    // No link followed, no wait on a FIFO; the type is checked again on what opened.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO)
            complainOnce("kind " + file, notRegular);
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        complainOnce("kind " + file, notRegular);
        ::close(fd);
        return;
    }
    ::fchmod(fd, 0600); // made under a umask that took bits away
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end > static_cast<off_t>(kMaxFileBytes)) {
        if (::ftruncate(fd, 0) == 0)
            ::lseek(fd, 0, SEEK_SET);
    }
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).push_back('\n');
    [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

std::string timestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const auto n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

} // namespace Log
