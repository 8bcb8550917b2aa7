/*
 * Carries a signal from its handler to a callback through file-level state that the handler,
 * install(), uninstall() and the one active watcher share. install() makes the socket pair before
 * the handlers, the constructor puts a notifier on the read end, and readSignals() empties it.
 * Teardown goes notifier, handlers, then descriptors.
 */
#include "app/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end, read by the handlers on whatever thread a signal lands.
std::atomic<int> g_writeFd {-1};
// A lock inside the atomic could deadlock when the signal interrupts the thread that holds it.
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free fd");

// Main thread only.
int g_readFd = -1;
// Can be false while the pair is open: after a failed sigaction the descriptors stay, and the next
// install() reuses them.
bool g_installed = false;
bool g_watched = false;
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

extern "C" void writeSignalByte(int signal)
{
    // write() may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // Non-blocking: when the pair is full, enough signals are pending anyway.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

bool installHandler(int signal, struct sigaction& previous)
{
    struct sigaction action {};
    action.sa_handler = &writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, &previous) == 0;
}

} // namespace

bool TerminationSignals::install()
{
    if (g_installed)
        return true;
    if (g_readFd < 0) {
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        g_readFd = fds[0];
        g_writeFd.store(fds[1]);
    }
    if (!installHandler(SIGINT, g_previousInt))
        return false;
    // Both handlers or neither: when the second fails, SIGINT gets its earlier action back.
    if (!installHandler(SIGTERM, g_previousTerm)) {
        ::sigaction(SIGINT, &g_previousInt, nullptr);
        return false;
    }
    g_installed = true;
    return true;
}

void TerminationSignals::uninstall()
{
    if (g_installed) {
        ::sigaction(SIGINT, &g_previousInt, nullptr);
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        g_installed = false;
    }
    // Swapped to -1 before the close, so a handler that starts later writes nothing.
    const int writeFd = g_writeFd.exchange(-1);
    if (writeFd >= 0)
        ::close(writeFd);
    if (g_readFd >= 0)
        ::close(g_readFd);
    g_readFd = -1;
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    if (g_watched || !install())
        return;
    g_watched = true;
    // Level-triggered: signals that came before this point are read at once.
    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
}

TerminationSignals::~TerminationSignals()
{
    // A watcher without a notifier owns none of the shared state and must leave the handlers to
    // the one that does.
    if (!m_notifier)
        return;
    // Deleted by hand because a child object would outlive this body, and uninstall() closes the
    // descriptor it listens on.
    delete m_notifier;
    g_watched = false;
    uninstall();
}

void TerminationSignals::readSignals()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    unsigned char bytes[64];
    ssize_t count = 0;
    // The read end is non-blocking, so an empty pair ends the loop with -1. Bytes 2 and 15 become
    // two calls, in that order.
    while ((count = ::read(g_readFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (m_onSignal)
                m_onSignal(static_cast<int>(bytes[i]));
        }
    }
}
