#include "core/socket/ServerConnection.h"

#include "core/socket/CommandServer.h"
#include "core/support/Utf8.h"

#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A buffer that grew for a burst gives its memory back once it is empty again, so an
// idle client costs a few bytes, not the peak of its busiest moment.
constexpr std::size_t kKeptCapacity = 64 * 1024;

void releaseIfLarge(std::string& buffer)
{
    if (buffer.capacity() > kKeptCapacity)
        std::string().swap(buffer);
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

ServerConnection::ServerConnection(int fd)
    : m_fd(fd)
    , m_next(std::make_shared<LineBatch>())
{
}

void ServerConnection::read()
{
    SORVANE_CHECK_THREAD(m_thread);
    char chunk[CommandServer::kReadBytes];
    const ssize_t n = ::read(m_fd.get(), chunk, sizeof chunk);
    if (n < 0 && wouldBlock(errno))
        return;
    if (n <= 0) {
        // End of stream or a read error: the rest is the last line.
        m_ended = true;
        if (!m_rest.empty())
            addLine(m_rest);
        std::string().swap(m_rest);
        return;
    }
    std::string_view bytes(chunk, static_cast<std::size_t>(n));
    for (;;) {
        const std::size_t nl = bytes.find('\n');
        const std::size_t taken = nl == std::string_view::npos ? bytes.size() : nl;
        // The bound holds for a line however its bytes were cut into reads: one that
        // ends in this read counts the part it had before.
        if (m_rest.size() + taken > CommandServer::kMaxRestBytes) {
            // Never a line: discarded unanswered, and nothing more is read.
            m_ended = true;
            std::string().swap(m_rest);
            return;
        }
        if (nl == std::string_view::npos) {
            m_rest.append(bytes);
            return;
        }
        if (m_rest.empty()) {
            addLine(bytes.substr(0, nl));
        } else {
            m_rest.append(bytes.substr(0, nl));
            addLine(m_rest);
            m_rest.clear();
            releaseIfLarge(m_rest);
        }
        bytes.remove_prefix(nl + 1);
    }
}

void ServerConnection::addLine(std::string_view raw)
{
    std::string text = Utf8::repaired(raw);
    const std::string_view trimmed = Utf8::trimmedSpaces(text);
    if (trimmed.empty())
        return; // a blank line gets no reply
    m_next->lineBytes += trimmed.size() + 1;
    if (trimmed.size() == text.size())
        m_next->lines.push_back(std::move(text));
    else
        m_next->lines.emplace_back(trimmed);
}

std::shared_ptr<LineBatch> ServerConnection::batchToHandOver()
{
    SORVANE_CHECK_THREAD(m_thread);
    if (m_handling || m_next->lines.empty())
        return nullptr;
    m_handling = std::exchange(m_next, std::make_shared<LineBatch>());
    // Nothing queues behind the outbox while this batch is out, so an empty outbox
    // stays empty, and the batch's replies may go out straight from the handler's side.
    if (outboxBytes() == 0 && !m_peerGone)
        m_handling->replyFD = m_fd.get();
    return m_handling;
}

void ServerConnection::collect()
{
    SORVANE_CHECK_THREAD(m_thread);
    if (!m_handling)
        return;
    const LineBatch::State state = m_handling->state.load(std::memory_order_acquire);
    if (state == LineBatch::State::waiting || state == LineBatch::State::running)
        return;
    if (state == LineBatch::State::answered && !m_peerGone)
        queueReplies(std::move(m_handling->replies));
    m_handling.reset();
}

void ServerConnection::queueReplies(std::string&& replies)
{
    if (outboxBytes() == 0) {
        m_outbox = std::move(replies);
        m_outHead = 0;
        return;
    }
    if (m_outHead > m_outbox.size() / 2) {
        m_outbox.erase(0, m_outHead);
        m_outHead = 0;
    }
    m_outbox.append(replies);
}

void ServerConnection::write()
{
    SORVANE_CHECK_THREAD(m_thread);
    if (outboxBytes() == 0)
        return;
    // MSG_NOSIGNAL stands in for SO_NOSIGPIPE: a vanished client fails the send with
    // EPIPE instead of raising a signal.
    const ssize_t n = ::send(m_fd.get(), m_outbox.data() + m_outHead, outboxBytes(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
        m_outHead += static_cast<std::size_t>(n);
    } else if (!wouldBlock(errno)) {
        // The client is gone: what waits is lost, and so is every later reply; its
        // lines still in the socket are read and handled all the same.
        m_peerGone = true;
        m_outHead = m_outbox.size();
    }
    if (outboxBytes() == 0) {
        m_outbox.clear();
        m_outHead = 0;
        releaseIfLarge(m_outbox);
    }
}

std::size_t ServerConnection::dueBytes() const
{
    return (m_handling ? m_handling->lineBytes : 0) + m_next->lineBytes;
}

bool ServerConnection::mayRead() const
{
    return !m_ended && m_next->lines.size() < kMaxBatchLines
        && outboxBytes() + dueBytes() <= CommandServer::kMaxWaitingBytes;
}

short ServerConnection::events() const
{
    short events = 0;
    if (mayRead())
        events |= POLLIN;
    if (outboxBytes() > 0)
        events |= POLLOUT;
    return events;
}

bool ServerConnection::isFinished() const
{
    return m_ended && !m_handling && m_next->lines.empty() && outboxBytes() == 0;
}

bool ServerConnection::isHeld() const
{
    return !m_ended && !m_handling && m_next->lines.empty() && !mayRead();
}

std::size_t ServerConnection::heldBytes() const
{
    return m_rest.capacity() + dueBytes() + m_outbox.capacity();
}
