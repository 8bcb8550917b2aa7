#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/types.h>

class Executor;
class SocketFolder;

// The command socket: a Unix-domain stream socket in a folder private to the user,
// one instance per path, any number of clients. Each client's bytes are cut into
// lines at 0x0A, made valid UTF-8 (U+FFFD for bad sequences), trimmed of blanks
// (Zs and tab), and every non-empty line is handed to the handler; its answer goes
// back with one newline. Each line gets its reply in the order the lines arrived,
// lines are handled one at a time in the order their bytes were read, and nothing
// is lost to a client that writes everything before it reads: while its replies
// wait for it the server keeps reading and handling its lines and keeps the replies,
// up to kMaxWaitingBytes; only then does it stop reading that client until it reads.
// Replies that wait go out in one write as soon as the socket takes data.
//
// Threads: start() and stop() run on the owner's thread (the main thread). Reads,
// framing and reply writes run on one thread of the server's own, named
// "sorvane.server". The lines of each read wait in line, one batch per client (the
// lines of further reads of a client join its next batch while one is in line), and
// the clients take turns: each turn handles a few lines of the batch at the front, in
// order, and puts it at the back while lines remain, so a ping waits for one turn of
// each other client, not for all their lines. With an executor the turns are taken
// in its jobs, each a bounded share of lines before the next job is posted; without
// one, on the server thread between polls. The server thread never blocks on the
// executor and the executor's thread never waits for the server thread. A turn whose
// client has no reply waiting sends its replies itself, without blocking, and leaves
// the rest to the server thread. A stop (also one from inside the handler) ends the
// handling before the next line; a batch none of whose lines was handled then
// handles nothing.
//
// Failures: start() throws SocketError, or std::filesystem::filesystem_error when the
// socket's folder cannot be created. Per connection nothing is reported: end of
// stream, read errors and the size bound only close that connection; a handler that
// throws answers "error: " and its message for its own line. A failed accept (out of
// descriptors, say) is retried on its own after a short wait, doubling up to a
// quarter of a second while it keeps failing, and at once when a client leaves.
// Clients hold at most mostClients() descriptors at once; the next ones wait in the
// backlog until one leaves, so that a flood of clients never takes the descriptors the
// rest of the process needs (its X connection cannot recover from running out).
class CommandServer final {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    // Stores the path and handler; touches no file. Without an executor the handler
    // runs on the server thread itself. The executor must run jobs in the order they
    // are posted.
    CommandServer(std::string path, Handler handler, std::shared_ptr<Executor> executor = nullptr);
    // Closes the descriptors without removing the socket file and joins the server
    // thread, which waits for nothing but a job running at that moment: a job still
    // queued on the executor is abandoned. Not to be called from a handler.
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Creates the folder (0700 for new folders), checks it is private and that the
    // way to it is the user's (SocketFolder) and holds it open, probes the
    // path for a running instance (removing a stale socket file of this user's; any
    // other entry there fails the start and stays), binds (socket file 0600), listens
    // and starts serving. Call once. A server that takes the probe's connection
    // counts as running even when it is too busy to answer in time.
    void start();
    // Removes the socket file when it is still the one this server bound, then tells
    // the server thread to close everything, without waiting; no line is handled after
    // it, and replies already made are still sent, as far as each socket takes them
    // at once, after the running job (if any) has handed them back. Any thread, a handler included. Harmless before start,
    // after a failed start and when called twice.
    void stop();
    // After stop(), waits at most `timeout` for the server thread to end; true when it
    // has. For the process exit, so a reply already handed back (the "ok" of "quit")
    // is written before the process ends. Once stopped, the thread waits only for a
    // job running at that moment; jobs still queued on the owner's thread are not
    // waited for.
    bool waitUntilFinished(std::chrono::milliseconds timeout);

    [[nodiscard]] const std::string& path() const { return m_path; }

    // What the server holds for its clients, as of the server thread's last round.
    struct Load {
        std::size_t clients = 0;     // open connections
        std::size_t heldClients = 0; // not read: their waiting replies passed the bound
        std::size_t bytes = 0;       // memory for rests, lines due and waiting replies
        bool acceptWaiting = false;  // an accept failed (say, out of descriptors): retried shortly
        bool full = false;           // mostClients() are open: the next wait until one leaves

        bool operator==(const Load&) const = default;
    };
    // Any thread; all zero before start and after the server thread ended.
    [[nodiscard]] Load load() const;
    // Waits at most `timeout` until `condition` holds for the load; true when it does.
    [[nodiscard]] bool waitForLoad(const std::function<bool(const Load&)>& condition, std::chrono::milliseconds timeout) const;

    static constexpr std::size_t kReadBytes = 8192;
    // A line may hold this many bytes before its newline, however its bytes arrive;
    // one more ends the client's reading (that line and the rest are never answered)
    // and closes it once its earlier replies are out.
    static constexpr std::size_t kMaxRestBytes = 1'048'576;
    // A client whose waiting replies and lines due for replies pass this many bytes
    // is not read until it reads some.
    static constexpr std::size_t kMaxWaitingBytes = 4 * 1'048'576;
    // The listen backlog: the system's largest (net.core.somaxconn), so a burst of
    // connects is queued rather than refused with EAGAIN while the server thread works.
    [[nodiscard]] static int backlog();
    // Half the descriptors the process may open (its soft limit), at least one: read
    // again before each accept, so a limit raised or lowered while running counts.
    [[nodiscard]] static std::size_t mostClients();
    static constexpr double kProbeTimeout = 0.5;

    struct Shared; // state shared with the server thread, private to the source

private:
    std::string m_path;
    Handler m_handler;
    std::shared_ptr<Executor> m_executor;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::unique_ptr<SocketFolder> m_folder; // held from the start on: the bind and the removal go through it
    ino_t m_boundInode = 0;
    dev_t m_boundDevice = 0;
    bool m_started = false;
};
