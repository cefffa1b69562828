#include "sysmon/text_fields.h"

#include <charconv>
#include <limits>

#include "orvel/base/text.h"

namespace orvel::sysmon {
namespace {

template <class T>
std::optional<T> parse_whole(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars takes a minus sign for signed types only; a "+" after the one allowed is
  // refused by it.
  if (text.empty() || text.front() == '+') return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && base::is_ascii_blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !base::is_ascii_blank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::optional<uint64_t> parse_u64(std::string_view text) { return parse_whole<uint64_t>(text); }
std::optional<uint32_t> parse_u32(std::string_view text) { return parse_whole<uint32_t>(text); }
std::optional<int64_t> parse_i64(std::string_view text) {
  if (text.starts_with("+-")) return std::nullopt;
  return parse_whole<int64_t>(text);
}

uint64_t leading_u64(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return 0;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<uint64_t>::max();
  return value;
}

std::optional<double> parse_f64_trimmed(std::string_view text) {
  text = base::trim_ascii_blanks(text);
  // from_chars takes a leading minus only.
  bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Out of range gives the infinity or zero that the number stands for.
  if (ec == std::errc::result_out_of_range) {
    bool negative = text.front() == '-';
    size_t e = text.find_first_of("eE");
    bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
    if (end != text.data() + text.size()) return std::nullopt;
    double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string_view> value_after_prefix(std::string_view text, std::string_view prefix) {
  for (std::string_view line : split_lines(text))
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  return std::nullopt;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<uint64_t>::max();
  return product;
}

}  // namespace orvel::sysmon
