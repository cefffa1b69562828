// Strict UTF-8 reading and the lossy conversion: one U+FFFD per maximal invalid subpart.
#include <gtest/gtest.h>

#include <string>

#include "orvel/base/utf8.h"

namespace orvel::base {
namespace {

const std::string R(kReplacementCharacter);

TEST(LossyUtf8, OneReplacementPerMaximalSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii", "plain", "plain"},
      {"valid_multibyte", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // The standard's own example: a truncated four-byte form, a truncated three-byte
      // form, a lone lead byte and stray continuation bytes.
      {"standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"lone_ff", "a\xFFz", "a" + R + "z"},
      {"overlong_c0", "\xC0\xAF", R + R},
      {"e0_overlong", "\xE0\x80\x80", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above_max", "\xF4\x90\x80\x80", R + R + R + R},
      {"f5_lead", "\xF5\x80", R + R},
      {"truncated_then_ascii", "\xE2\x82x", R + "x"},
      {"tail_cut_short", "ok\xF0\x9F\x98", "ok" + R},
      {"nul_is_a_character", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.name;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes))) << c.name;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.name;
  }
}

TEST(Utf8Step, CodePointsAndKinds) {
  using Kind = Utf8Step::Kind;
  struct Case {
    std::string bytes;
    Kind kind;
    size_t length;
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", Kind::Valid, 1, U'A'},
      {"\xC3\xA9", Kind::Valid, 2, 0xE9},
      {"\xE2\x82\xAC", Kind::Valid, 3, 0x20AC},
      {"\xF0\x9F\x98\x80", Kind::Valid, 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", Kind::Valid, 4, 0x10FFFF},
      {"\xF0\x9F\x98", Kind::Incomplete, 3, 0},
      {"\xF0\x9F\x98x", Kind::Invalid, 3, 0},
      {"\xED\xA0\x80", Kind::Invalid, 1, 0},
      {"\x80", Kind::Invalid, 1, 0},
  };
  for (const auto& c : cases) {
    Utf8Step step = utf8_step(c.bytes, 0);
    EXPECT_EQ(step.kind, c.kind) << c.bytes;
    EXPECT_EQ(step.length, c.length) << c.bytes;
    if (c.kind == Kind::Valid) {
      EXPECT_EQ(step.code_point, c.code_point) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace orvel::base
