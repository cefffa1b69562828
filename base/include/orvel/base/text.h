// White space in text: the Unicode White_Space characters, read from UTF-8 through
// `utf8_step`, and the ASCII blanks of the kernel's and system programs' formats.
#pragma once

#include <string_view>

namespace orvel::base {

// The Unicode White_Space property: tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// `text` without White_Space characters at its start, or at both ends. Bytes that are not
// well-formed UTF-8 (overlong forms included) are not white space and end the trim.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// Space, tab, line feed, carriage return, vertical tab and form feed.
constexpr bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// `text` without ASCII blanks at both ends, or at its end.
std::string_view trim_ascii_blanks(std::string_view text);
std::string_view trim_ascii_blanks_end(std::string_view text);

}  // namespace orvel::base
