#include "windows/speech_args.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvel::windows {
namespace {

bool continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

// One code point from `text` at `at`, which moves past it; U+FFFD for a byte that
// starts no well-formed sequence.
char32_t next_code_point(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if (!continuation_byte(c)) {
      ++at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  at += length;
  return cp;
}

// The Unicode White_Space property.
bool white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string cut_speech_text(std::string_view text) {
  size_t chars = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (continuation_byte(static_cast<unsigned char>(text[at]))) continue;
    if (chars == kSpeechTextMax) return std::string(text.substr(0, at));
    ++chars;
  }
  return std::string(text);
}

bool is_blank(std::string_view text) {
  for (size_t at = 0; at < text.size();)
    if (!white_space(next_code_point(text, at))) return false;
  return true;
}

std::string speech_rate(std::optional<float> rate) {
  float r = rate.value_or(1.0f);
  if (!std::isfinite(r)) r = 1.0f;
  const float held = std::clamp(r, 0.1f, 2.0f);
  const float scaled = std::round((held - 1.0f) * 100.0f);
  const auto value = std::clamp(static_cast<int32_t>(scaled), -100, 100);
  return std::to_string(value);
}

std::string speech_language(std::string_view lang) { return std::string(lang.substr(0, lang.find_first_of("-_"))); }

std::vector<std::string> speak_arguments(std::string_view cut_text, const std::optional<std::string>& lang,
                                         std::optional<float> rate) {
  std::vector<std::string> args = {"-r", speech_rate(rate)};
  if (lang) {
    args.push_back("-l");
    args.push_back(speech_language(*lang));
  }
  args.push_back("--");
  args.emplace_back(cut_text);
  return args;
}

}  // namespace orvel::windows
