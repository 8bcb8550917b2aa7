#pragma once

#include <string>
#include <string_view>

// Text written as a string literal for log lines: in double quotation marks,
// with quotation marks, backslashes and control characters escaped by a
// backslash ("a\"b\\c\n", "\u{1B}").
namespace StringLiteral {

[[nodiscard]] std::string quoted(std::string_view text);

} // namespace StringLiteral
