// The number and field readers every system-monitor parser stands on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

TEST(TextFields, FloatingPointNumbers) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // An empty want means that the text must be refused. One sign is allowed, not two; a decimal
  // comma and trailing letters are refused, while blanks around the number are not. A number too
  // large becomes infinity instead of failing.
  const Case cases[] = {
      {" 42 ", 42.0},
      {"+1.5", 1.5},
      {"-0.25", -0.25},
      {"1e3", 1000.0},
      {"2445.414\n", 2445.414},
      {"2445,414", {}},
      {"", {}},
      {"[N/A]", {}},
      {"12abc", {}},
      {"+-1", {}},
      {"++1", {}},
      {"-", {}},
      {"1e999", std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    auto got = parse_f64_trimmed(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got && c.want) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    }
  }
  // These words are accepted as numbers, so a caller that needs a finite value has to check for
  // it.
  for (const char* word : {"inf", "Infinity", "-inf", "nan", "NaN"}) {
    auto got = parse_f64_trimmed(word);
    ASSERT_TRUE(got) << word;
    EXPECT_FALSE(std::isfinite(*got)) << word;
  }
}

TEST(TextFields, Integers) {
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_EQ(parse_u32("+17"), 17u);
  // Unlike the floating-point reader, this one takes no blanks, and a value above 32 bits is
  // refused, not cut.
  for (const char* bad : {"4294967296", "-1", "+", "-", "", " 1", "1 ", "+-1", "0x10"})
    EXPECT_FALSE(parse_u32(bad)) << bad;
  EXPECT_EQ(parse_i64("-45000"), -45000);
  EXPECT_FALSE(parse_i64("+-5"));
  // This reader stops at the first non-digit, gives 0 when there is no digit, and stays at the
  // maximum on overflow.
  EXPECT_EQ(leading_u64("1234\n"), 1234u);
  EXPECT_EQ(leading_u64("x12"), 0u);
  EXPECT_EQ(leading_u64("99999999999999999999999"), std::numeric_limits<uint64_t>::max());
  // 2^40 times 2^40 is 2^80, which would wrap to 0 in 64 bits.
  EXPECT_EQ(saturating_mul(1ull << 40, 1ull << 40), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_sub(3, 5), 0u);
}

TEST(TextFields, LinesFieldsAndBlanks) {
  auto lines = split_lines("a\r\nb\n\nc");
  // The empty line counts, and so does the last one without a line end.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c");
  auto fields = split_fields("  one\t two   three ");
  // Runs of blanks and tabs separate once, and blanks at either end make no empty field.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[2], "three");
}

}  // namespace
}  // namespace orvel::sysmon
