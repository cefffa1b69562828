#include "payload_json.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ov {
namespace {

// Strings shorter than this are left to the reader: lifting them would gain nothing.
constexpr size_t kLiftFrom = 4096;
// What a lifted string is replaced with: \u0000 and its number. A NUL can reach a parsed
// string only through that escape, and texts that hold it are never lifted from.
constexpr std::string_view kMark = "\\u0000";

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

constexpr uint64_t zero_byte(uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Whether any of the eight bytes ends or spoils a plain string: a quote, a backslash, a
// control character, DEL or a byte above 127.
constexpr bool stops_plain(uint64_t w) {
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  return ((w & kHighs) | control | zero_byte(w ^ (kOnes * '"')) | zero_byte(w ^ (kOnes * '\\')) |
          zero_byte(w ^ (kOnes * 0x7F))) != 0;
}

bool followed_by_colon(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at < text.size() && text[at] == ':';
}

// Recursive: the value nests no deeper than the reader's depth limit.
void put_back(nlohmann::json& value, std::vector<std::string_view>& lifted) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s.empty() || s[0] != '\0') return;
    const size_t index = std::stoul(s.substr(1));
    value = std::string(lifted.at(index));
  } else if (value.is_structured()) {
    for (auto& item : value) put_back(item, lifted);
  }
}

}  // namespace

std::expected<nlohmann::json, orvel::base::JsonReadError> parse_payload(std::string_view text) {
  auto read = [](std::string_view t) { return orvel::base::read_json(t); };
  if (text.size() < kLiftFrom || text.find(kMark) != std::string_view::npos) return read(text);

  std::string rest;
  std::vector<std::string_view> lifted;
  size_t copied = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '"') continue;
    // A string token from i to its closing quote at j.
    size_t j = i + 1;
    bool plain = true;
    while (j < n) {
      if (plain && j + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, text.data() + j, 8);
        if (!stops_plain(w)) {
          j += 8;
          continue;
        }
      }
      const auto c = static_cast<unsigned char>(text[j]);
      if (c == '"') break;
      if (c == '\\') {
        plain = false;
        j += 2;
        continue;
      }
      if (c < 0x20 || c > 0x7E) plain = false;
      ++j;
    }
    if (j >= n) break;  // unterminated: the reader says so
    if (plain && j - i - 1 >= kLiftFrom && !followed_by_colon(text, j + 1)) {
      rest.append(text.substr(copied, i - copied));
      rest += '"';
      rest += kMark;
      rest += std::to_string(lifted.size());
      rest += '"';
      lifted.push_back(text.substr(i + 1, j - i - 1));
      copied = j + 1;
    }
    i = j;
  }
  if (lifted.empty()) return read(text);
  rest.append(text.substr(copied));
  auto parsed = read(rest);
  if (parsed) put_back(*parsed, lifted);
  return parsed;
}

}  // namespace ov
