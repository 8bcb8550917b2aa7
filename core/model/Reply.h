#pragma once

#include "core/support/Result.h"

#include <string>

// What carrying out one command answers, as values: the store and the orb's controller
// answer these; the command handler alone writes them as the reply line of the socket.
// Plain values; any thread.

// A command that was taken. Some were taken without a change, by a rule the one who
// sent it may want to know.
enum class Reply {
    ok,
    pong,           // a ping
    okClosedByUser, // a post of a card the user closed within the grace time: nothing changed
    okNotWatched,   // a notification of an app not watched, or of an id held already: nothing changed
};

// A command that was refused or could not be carried out; it changed nothing.
struct Refusal {
    enum class Reason {
        timerWithoutEnd, // a timer card with neither a duration nor an end
        tooManyCards,    // a new card while the bound of its kind of card is full
        blankApp,        // a watch of an empty or blank app
        tooManyWatched,  // a watch while Bubble::kWatchCap apps are watched
        notSaved,        // the watched apps could not be saved (a full disk)
    };
    Reason reason;
    // One line for a person, without a trailing newline or the reply line's error prefix.
    std::string message;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The answer to one command.
using Answer = Result<Reply, Refusal>;
