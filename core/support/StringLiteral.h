#pragma once

#include <string>
#include <string_view>

// Text written as a string literal for log and diagnostic lines: in double
// quotation marks, with quotation marks, backslashes and control characters
// escaped by a backslash ("a\"b\\c\n", "\u{1B}"), so one line stays one line.
// Other bytes, UTF-8 or not, are copied as they are. Thread-safe.
namespace StringLiteral {

// How the hex digits of a "\u{...}" escape are written. The notification
// diagnostics write "\u{1B}" and the disk check line "\u{1b}"; each line keeps
// the form it has always had.
enum class HexDigits { upper, lower };

[[nodiscard]] std::string quoted(std::string_view text, HexDigits digits = HexDigits::upper);

} // namespace StringLiteral
