#pragma once

#include "core/socket/LineBatch.h"
#include "core/support/ThreadChecker.h"
#include "core/support/UniqueFD.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

// One accepted client of the command server. Cuts the client's bytes into lines and
// gathers them into batches for the handler, one batch with the handler at a time:
// while it is there, further reads join the next one, whole reads only, so the
// lines of one read always cross together. Keeps the replies the socket has not
// taken yet, in the order of the lines, and writes what waits in one send whenever
// the socket takes data. It keeps reading while replies wait, up to a bound: once
// the replies waiting and the lines due pass CommandServer::kMaxWaitingBytes it stops
// reading until the client reads; a next batch of kMaxBatchLines lines also pauses
// reading until the batch before it is answered, which bounds what the replies of
// lines already read can add.
//
// A batch handed over while no reply waits carries the descriptor, so its replies go
// out from the handler's side at once (see LineBatch::replyFD); the descriptor stays
// open until the batch is collected.
//
// It does not call the handler nor decide when the server stops: the server thread
// hands its batches over and tells it when replies came back.
//
// Server thread only. Nothing is reported: end of stream, a read error and a
// line (finished or not) over CommandServer::kMaxRestBytes end the reading (the rest is
// then discarded), a failed send drops the waiting replies and every later one. The
// connection is finished once reading has ended and every reply due is written or
// dropped; its descriptor closes with it.
class ServerConnection final {
public:
    static constexpr std::size_t kMaxBatchLines = 1024;

    explicit ServerConnection(int fd);
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    [[nodiscard]] int fd() const { return m_fd.get(); }

    // One read of at most CommandServer::kReadBytes. The complete lines it brings
    // (and at the end of the stream the rest), made valid UTF-8 and trimmed, blank ones
    // left out, join the next batch.
    void read();

    // The batch to hand to the handler now, when none is there and lines wait; this
    // connection then waits for its replies. nullptr otherwise.
    [[nodiscard]] std::shared_ptr<LineBatch> batchToHandOver();

    // Moves the replies of the batch with the handler to the outbox once it is
    // answered.
    void collect();

    // One send of everything in the outbox, without blocking.
    void write();

    // What to poll for: POLLIN while reading is allowed, POLLOUT while replies wait;
    // 0 while the connection only waits for the handler.
    [[nodiscard]] short events() const;

    [[nodiscard]] bool isFinished() const;

    // Waits for the client alone: not read because of the bound, nothing with the
    // handler.
    [[nodiscard]] bool isHeld() const;

    // The memory held for this client: its rest, its lines due and its waiting
    // replies.
    [[nodiscard]] std::size_t heldBytes() const;

private:
    void addLine(std::string_view raw);
    void queueReplies(std::string&& replies);
    [[nodiscard]] bool mayRead() const;
    [[nodiscard]] std::size_t outboxBytes() const { return m_outbox.size() - m_outHead; }
    [[nodiscard]] std::size_t dueBytes() const;

    UniqueFD m_fd;
    std::string m_rest;                     // the unterminated rest
    std::shared_ptr<LineBatch> m_handling;  // with the handler, replies not collected
    std::shared_ptr<LineBatch> m_next;      // lines read since; never null
    std::string m_outbox;                   // replies from m_outHead on are not written yet
    std::size_t m_outHead = 0;
    bool m_ended = false;    // nothing more is read
    bool m_peerGone = false; // a send failed: replies are dropped from now on
    SORVANE_THREAD_CHECKER(m_thread);
};
