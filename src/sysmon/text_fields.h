// Reading the plain-text formats of the kernel and of system programs: lines, blank-
// separated fields and numbers. Numbers are read with std::from_chars, so the locale never
// changes a reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::sysmon {

// The text split at "\n", a "\r" before it removed. A final line feed does not add an
// empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Fields separated by runs of blanks (space, tab, line feed, carriage return, vertical
// tab, form feed); none for a blank line.
std::vector<std::string_view> split_fields(std::string_view line);

// The whole text as a decimal number; an optional leading "+" is accepted.
std::optional<uint64_t> parse_u64(std::string_view text);
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<int64_t> parse_i64(std::string_view text);

// The leading decimal digits of `text` as a number (0 when there are none; the largest
// value when they overflow).
uint64_t leading_u64(std::string_view text);

// `text`, ASCII blanks at its ends removed, as a decimal floating-point number: optional sign, digits with an
// optional point, optional exponent, or the words for infinity and not-a-number.
std::optional<double> parse_f64_trimmed(std::string_view text);

// The rest of the first line that begins with `prefix`; nothing when no line does.
std::optional<std::string_view> value_after_prefix(std::string_view text, std::string_view prefix);

// `a * b` and `a - b`, held at the ends of the range instead of wrapping.
uint64_t saturating_mul(uint64_t a, uint64_t b);
inline uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace orvel::sysmon
