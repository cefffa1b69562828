#include "sysmon/text_fields.h"

#include <charconv>
#include <limits>

namespace orvel::sysmon {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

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

// Decodes the UTF-8 character that ends at `end` (exclusive); 0 length when the bytes
// before it are not one whole character.
struct Tail {
  char32_t code_point = 0;
  size_t length = 0;
};

Tail last_character(std::string_view text) {
  size_t start = text.size();
  for (size_t n = 1; n <= 4 && n <= text.size(); ++n) {
    unsigned char c = static_cast<unsigned char>(text[text.size() - n]);
    if ((c & 0xC0) != 0x80) {
      start = text.size() - n;
      break;
    }
  }
  if (start == text.size()) return {};
  std::string_view bytes = text.substr(start);
  unsigned char lead = static_cast<unsigned char>(bytes[0]);
  size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (need != bytes.size()) return {};
  char32_t cp = need == 1 ? lead : lead & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return {cp, need};
}

Tail first_character(std::string_view text) {
  if (text.empty()) return {};
  unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (need == 0 || need > text.size()) return {};
  char32_t cp = need == 1 ? lead : lead & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, need};
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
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
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_unicode_space(std::string_view text) {
  for (;;) {
    Tail c = first_character(text);
    if (c.length == 0 || !is_unicode_space(c.code_point)) break;
    text.remove_prefix(c.length);
  }
  for (;;) {
    Tail c = last_character(text);
    if (c.length == 0 || !is_unicode_space(c.code_point)) break;
    text.remove_suffix(c.length);
  }
  return text;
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
  text = trim_blanks(text);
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
