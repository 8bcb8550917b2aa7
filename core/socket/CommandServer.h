#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/types.h>

class Executor;

// The command socket: a Unix-domain stream socket in a folder private to the user,
// one instance per path, any number of clients. Each client's bytes are cut into
// lines at 0x0A, made valid UTF-8 (U+FFFD for bad sequences), trimmed of blanks
// (Zs and tab), and every non-empty line is handed to the handler; its answer goes
// back with one newline in one write. Lines are handled one at a time, in the order
// their bytes were read; a client's next line waits until its previous reply is
// written (a reply the socket cannot take at once is finished when the client reads,
// and its further lines wait for that), so no reply is lost to a slow reader.
//
// Threads: start() and stop() run on the owner's thread (the main thread). Reads,
// framing, handler calls and reply writes run on one thread of the server's own,
// named "sorvane.server". With an executor, the server thread posts each line's
// handler call to it and waits for the answer; stop() releases that wait, so the
// owner never waits for the server thread, even while a line waits for the owner.
//
// Failures: start() throws SocketError, or std::filesystem::filesystem_error when the
// socket's folder cannot be created. Per connection nothing is reported: end of
// stream, read errors and the size bound only close that connection.
class CommandServer final {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    // Stores the path and handler; touches no file. Without an executor the handler
    // runs on the server thread itself.
    CommandServer(std::string path, Handler handler, std::shared_ptr<Executor> executor = nullptr);
    // Closes the descriptors without removing the socket file and joins the server
    // thread, which never waits long: a pending hop to the executor is abandoned.
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Creates the folder (0700 for new folders), checks it is private, probes the
    // path for a running instance (removing a stale entry), binds (socket file 0600),
    // listens and starts serving. Call once.
    void start();
    // Removes the socket file when it is still the one this server bound, then tells
    // the server thread to close everything, without waiting. Harmless before start,
    // after a failed start and when called twice.
    void stop();
    // After stop(), waits at most `timeout` for the server thread to end; true when it
    // has. For the process exit, so a reply already handed back (the "ok" of "quit")
    // is written before the process ends. Bounded by the thread's own work only: once
    // stopped it waits for nobody, a line pending on the owner's thread included.
    bool waitUntilFinished(std::chrono::milliseconds timeout);

    [[nodiscard]] const std::string& path() const { return m_path; }

    static constexpr std::size_t kReadBytes = 8192;
    // A client's unterminated rest may hold this many bytes; one more closes it.
    static constexpr std::size_t kMaxRestBytes = 1'048'576;
    static constexpr int kBacklog = 16;
    static constexpr double kProbeTimeout = 0.5;

    struct Shared; // state shared with the server thread, private to the source

private:
    std::string m_path;
    Handler m_handler;
    std::shared_ptr<Executor> m_executor;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    ino_t m_boundInode = 0;
    dev_t m_boundDevice = 0;
    bool m_started = false;
};
