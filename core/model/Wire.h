#pragma once

#include "core/model/Command.h"
#include "core/model/Decoded.h"

#include <string_view>

// The decoder of request lines. Stateless; safe from any thread.
namespace Wire {

// Decodes one request line (UTF-8, newline already cut, blanks trimmed).
// Never throws, whatever the bytes: malformed JSON, deep nesting, huge
// numbers, invalid UTF-8 and NUL bytes all come back as a DecodeError whose
// description follows the error prefix of the reply line (`missing "id"`,
// `unknown op "Ping" (post, remove, ...)`, ...).
// `now` (seconds since 1970) dates a notify line that carries no "date"; a
// notify without "id" gets "posted-" and a fresh random upper-case UUID.
[[nodiscard]] Decoded<Command> decode(std::string_view line, double now);
// The same, always through the JSON reader's whole tree: what decode() answers
// for every line, only slower for the lines its shortcut takes (a post without
// endpoints, say). Kept so that tests and the fuzz target can hold the shortcut
// to it.
[[nodiscard]] Decoded<Command> decodeThroughTree(std::string_view line, double now);
// The same as decode(line, now), dated by the wall clock.
[[nodiscard]] Decoded<Command> decode(std::string_view line);

} // namespace Wire
