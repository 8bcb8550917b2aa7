#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// The lines of one read of one client on their way to the command server's handler,
// and their replies on the way back: one hand-over to the handler's thread per read
// instead of one per line.
//
// `lines`, `lineBytes` and `replyFD` are written by the server thread before the batch
// is handed over and only read after. The batch then takes turns with the other
// clients' batches, a few lines at a time; the handler's side moves `state` from
// waiting to running to answered (or to dropped when the server stopped before any
// line) and writes `handled` and `replies` before it stores answered; the server
// thread reads `replies` only after it has seen a final state, so no lock is held
// while replies are copied.
struct LineBatch final {
    enum class State {
        waiting,  // handed over, not yet started
        running,  // its lines are being handled
        answered, // `replies` holds one line per handled line, in order
        dropped,  // the server stopped before the batch started: nothing was handled
    };

    std::vector<std::string> lines; // trimmed, never empty
    std::size_t lineBytes = 0;      // the lines' bytes, each with its newline
    // When no earlier reply of the client waits, its socket: the handler's side then
    // sends the replies itself, as far as the socket takes them at once, and leaves
    // only the rest. The server keeps the descriptor open while the batch runs.
    int replyFD = -1;
    std::size_t handled = 0; // lines handled so far, from the front
    std::atomic<State> state {State::waiting};
    std::string replies; // each reply followed by one newline, those not sent yet
};
