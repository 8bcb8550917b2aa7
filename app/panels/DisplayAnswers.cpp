#include "app/panels/DisplayAnswers.h"

#include "app/panels/XcbConnection.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <optional>

#include <poll.h>

namespace {

struct Question {
    xcb_connection_t* connection = nullptr;
    std::optional<unsigned> pending; // the sequence of a question the server has not answered
};

Question& question()
{
    static Question q;
    return q;
}

bool answered(xcb_connection_t* connection, unsigned sequence)
{
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(connection, sequence, &reply, &error))
        return false;
    std::free(reply);
    std::free(error);
    return true;
}

} // namespace

namespace DisplayAnswers {

bool now()
{
    // Off X11 there is nothing to wait for, and a broken connection is Qt's to end the run
    // with.
    XcbConnection x = XcbConnection::qt();
    xcb_connection_t* connection = x.isValid() ? x.raw() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return true;
    Question& q = question();
    if (q.connection != connection)
        q = Question {connection, std::nullopt};
    if (q.pending) {
        if (!answered(connection, *q.pending))
            return false;
        q.pending.reset();
        return true;
    }
    const unsigned sequence = xcb_get_input_focus(connection).sequence;
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Qt's event thread reads the socket: the answer is looked for every millisecond.
    while (!answered(connection, sequence)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            q.pending = sequence;
            return false;
        }
        ::poll(nullptr, 0, 1);
    }
    return true;
}

} // namespace DisplayAnswers
