// The speech program's arguments: the text cut by characters, white space in the
// Unicode sense, the rate number and the language code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "windows/speech_args.h"

namespace orvel::windows {
namespace {

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(SpeechText, CutAt400Characters) {
  EXPECT_EQ(cut_speech_text(std::string(401, 'a')), std::string(400, 'a'));
  EXPECT_EQ(cut_speech_text(std::string(400, 'a')), std::string(400, 'a'));
  const std::string persian = repeat("\u0633", 400);  // two bytes each
  EXPECT_EQ(cut_speech_text(persian + "\u0633"), persian);
  EXPECT_EQ(cut_speech_text(repeat("\U0001F600", 401)), repeat("\U0001F600", 400));
  EXPECT_EQ(cut_speech_text(""), "");
}

TEST(SpeechText, BlankIsUnicodeWhiteSpace) {
  for (const char* text : {"", " ", "\t\n\r\v\f", "\u0085", "\u00a0\u2003\u3000", "\u2028\u2029"})
    EXPECT_TRUE(is_blank(text)) << text;
  // Not blank: an overlong form of a space or of U+3000 is no character at all.
  for (const char* text : {"x", " x ", "\u200b", "\ufeff", "-", "\xC0\xA0", " \xE0\x80\xA0", "\xF0\x83\x80\x80"})
    EXPECT_FALSE(is_blank(text)) << text;
  // 400 blanks, then words: the cut leaves only the blanks.
  EXPECT_TRUE(is_blank(cut_speech_text(std::string(400, ' ') + "words")));
}

TEST(SpeechRate, FromNormalSpeedInHundredths) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<std::optional<float>, std::string> cases[] = {
      {std::nullopt, "0"}, {1.0f, "0"},    {0.5f, "-50"}, {1.5f, "50"},  {1.125f, "13"},
      {0.875f, "-13"},     {0.3f, "-70"},  {2.0f, "100"}, {7.0f, "100"}, {0.1f, "-90"},
      {0.0f, "-90"},       {-3.0f, "-90"}, {inf, "0"},    {-inf, "0"},   {std::nanf(""), "0"},
  };
  for (const auto& [rate, want] : cases) EXPECT_EQ(speech_rate(rate), want) << rate.value_or(-999);
}

TEST(SpeechLanguage, PartBeforeDashOrUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"de", "de"}, {"EN-us", "EN"}, {"", ""}, {"-x", ""}, {"_x", ""},
  };
  for (const auto& [lang, want] : cases) EXPECT_EQ(speech_language(lang), want) << lang;
}

TEST(SpeakArguments, OptionsThenTheEndOfOptionsThenTheText) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(speak_arguments("hello", std::nullopt, std::nullopt), (Args{"-r", "0", "--", "hello"}));
  EXPECT_EQ(speak_arguments("-5 degrees", std::string("fa-IR"), 1.5f),
            (Args{"-r", "50", "-l", "fa", "--", "-5 degrees"}));
  EXPECT_EQ(speak_arguments(" x ", std::string(""), 1.0f), (Args{"-r", "0", "-l", "", "--", " x "}));
}

}  // namespace
}  // namespace orvel::windows
