#pragma once

// Private to the wire decoder; not part of any public interface.

#include "core/model/Command.h"

#include <cstddef>
#include <optional>
#include <string_view>

// The quick way through the lines a stream sends most: a post of a card without
// endpoints, a remove, a ping, a quit or an absorb, every field it reads of the
// right type. It reads the line with simdjson, which checks the whole text as
// strictly as the full decoder's JSON reader but builds no tree of its own, and
// answers nothing for every other line: a line simdjson refuses (malformed, an
// integer beyond 64 bits, a byte order mark), another op, an endpoint, a field
// that is missing or of the wrong type. Those take the full decoder, so every
// failure text stays the one that decoder gives; what the shortcut answers is
// exactly what the full decoder would (the fuzz target holds the two together).
// Duplicate keys keep the last, as the full decoder's tree does.
//
// Any thread: each thread reads with a reader of its own.
namespace WireShortcut {

// Longer lines go the full way, so no thread's reader grows past this.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// The command of any line, as the full decoder would decode it; nothing when the
// full decoder must decide (a line nested deeper than a command ever is, or with a
// NUL byte, among the rest).
[[nodiscard]] std::optional<Command> decoded(std::string_view line);

} // namespace WireShortcut
