#pragma once

#include "core/model/Reply.h"

#include <string>

// The reply line of an answer as the socket carries it, for the tables of the tests below
// the shell, which are written in the wire's own texts. CommandHandler::reply writes the
// real line; CommandHandlerTest holds it to these same texts.
inline std::string replyText(const Answer& answer)
{
    if (!answer)
        return "error: " + answer.error().message;
    switch (*answer) {
    case Reply::ok:
        return "ok";
    case Reply::pong:
        return "pong";
    case Reply::okClosedByUser:
        return "ok (closed by user)";
    case Reply::okNotWatched:
        return "ok (not watched)";
    }
    return "?";
}
