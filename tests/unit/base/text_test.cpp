// White space: the Unicode White_Space set and its neighbours, the trims that read UTF-8
// strictly, and the ASCII blank trims of the system's text formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "orvel/base/text.h"

namespace orvel::base {
namespace {

TEST(WhiteSpace, TheUnicodePropertyAndItsNeighbours) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  // Controls, format characters and separators next to the set, and ones often taken for
  // spaces: zero width space, word joiner, byte order mark, Mongolian vowel separator.
  const char32_t other[] = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,   0xA1,   0x167F,
                            0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A, 0x205E, 0x2060, 0x3001, 0xFEFF, 0x110000};
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(WhiteSpace, TrimsReadUtf8Strictly) {
  struct Case {
    std::string text;
    std::string trimmed;
    std::string start_trimmed;
  };
  const Case cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {" \t\r\n a b \xE2\x80\xA8", "a b", "a b \xE2\x80\xA8"},
      {"\xC2\x85x\xC2\xA0", "x", "x\xC2\xA0"},
      {"\t\xC2\xA0 echo hi \xE3\x80\x80\n", "echo hi", "echo hi \xE3\x80\x80\n"},
      {" \t\xE2\x80\xA8 ", "", ""},
      {"\xE3\x80\x80", "", ""},
      {"\xE1\x9A\x80x\xE2\x80\x8A", "x", "x\xE2\x80\x8A"},
      // White space inside the text stays; a zero width space is no white space.
      {"\xE2\x80\x8B x \xE2\x80\x8B", "\xE2\x80\x8B x \xE2\x80\x8B", "\xE2\x80\x8B x \xE2\x80\x8B"},
      // Bytes that are not UTF-8 are text: a lone continuation byte, a sequence cut
      // short, a byte that starts nothing.
      {" \x80 ", "\x80", "\x80 "},
      {"x \xE2\x80", "x \xE2\x80", "x \xE2\x80"},
      {" \xFF ", "\xFF", "\xFF "},
      // Overlong forms of a space, of a tab and of U+3000, and a surrogate: never blanks.
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
      {"\xE0\x80\x89x \xE0\x80\xA0", "\xE0\x80\x89x \xE0\x80\xA0", "\xE0\x80\x89x \xE0\x80\xA0"},
      {"x\xF0\x83\x80\x80", "x\xF0\x83\x80\x80", "x\xF0\x83\x80\x80"},
      {"\xF8\x80\x80\xA0 ", "\xF8\x80\x80\xA0", "\xF8\x80\x80\xA0 "},
      {" \xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80"},
      // A white space character right after invalid bytes still goes.
      {"a\x80\xE3\x80\x80", "a\x80", "a\x80\xE3\x80\x80"},
      {std::string("\0 ", 2), std::string("\0", 1), std::string("\0 ", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trim_white_space_start(c.text), c.start_trimmed) << c.text;
  }
}

TEST(AsciiBlanks, TrimOnlyTheSixBlanks) {
  const std::pair<std::string, std::string> both[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"\f x  y \v\n", "x  y"},
      // No-break space, next line and NUL are not ASCII blanks.
      {"\xC2\xA0x\xC2\x85", "\xC2\xA0x\xC2\x85"},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
  };
  for (const auto& [text, trimmed] : both) EXPECT_EQ(trim_ascii_blanks(text), trimmed) << text;
  EXPECT_EQ(trim_ascii_blanks_end(" lm-sensors\t\n"), " lm-sensors");
  EXPECT_EQ(trim_ascii_blanks_end("\r\n"), "");
  EXPECT_TRUE(is_ascii_blank('\v'));
  EXPECT_FALSE(is_ascii_blank('\0'));
}

}  // namespace
}  // namespace orvel::base
