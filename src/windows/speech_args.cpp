#include "windows/speech_args.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "orvel/base/text.h"

namespace orvel::windows {
namespace {

bool continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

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

bool is_blank(std::string_view text) { return base::trim_white_space(text).empty(); }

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
