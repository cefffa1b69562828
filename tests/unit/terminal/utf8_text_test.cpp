#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "orvel/base/utf8.h"
#include "terminal/utf8_text.h"

namespace orvel::terminal {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

struct SplitCase {
  const char* name;
  std::vector<std::string> reads;     // bytes of successive reads
  std::vector<std::string> expected;  // text sent after each read
  std::string left;                   // bytes still held after the last read
};

// A case shows as its name in the test listing.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Utf8Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Utf8Split, SendsWholeCharactersAndHoldsTheTail) {
  const SplitCase& c = GetParam();
  std::string pending;
  std::vector<std::string> sent;
  for (const auto& read : c.reads) {
    pending += read;
    sent.push_back(take_complete_text(pending));
    EXPECT_TRUE(base::is_valid_utf8(sent.back()));
  }
  EXPECT_EQ(sent, c.expected);
  EXPECT_EQ(pending, c.left);
}

std::string s(const char* a) { return a; }
std::string r(int n) {
  std::string out;
  while (n-- > 0) out += R;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Split,
    testing::Values(
        SplitCase{"ascii", {"hello"}, {"hello"}, ""},
        SplitCase{"two_byte_split", {"\xC3", "\xA9"}, {"", "\xC3\xA9"}, ""},
        SplitCase{"three_byte_two_then_one", {"a\xE2\x82", "\xAC!"}, {"a", "\xE2\x82\xAC!"}, ""},
        SplitCase{"four_byte_in_four_reads", {"\xF0", "\x9F", "\x98", "\x80"}, {"", "", "", "\xF0\x9F\x98\x80"}, ""},
        SplitCase{"lone_ff_sent_at_once", {"a\xFFz"}, {s("a") + R + "z"}, ""},
        // The incomplete tail stays held even behind an invalid byte, so the character
        // completed by the next read arrives whole.
        SplitCase{"invalid_then_incomplete_tail", {"\xFF\xE2\x82", "\xAC"}, {R, "\xE2\x82\xAC"}, ""},
        // Maximal subparts: a valid prefix cut by a bad byte is one replacement.
        SplitCase{"truncated_three_byte", {"\xE2\x82x"}, {s(R) + "x"}, ""},
        SplitCase{"truncated_four_byte", {"\xF0\x9F\x98x"}, {s(R) + "x"}, ""},
        SplitCase{"stray_continuations", {"\x80\x80"}, {r(2)}, ""},
        SplitCase{"overlong_c0_c1", {"\xC0\xAF\xC1\xBF"}, {r(4)}, ""},
        SplitCase{"f5_and_above", {"\xF5\x80\xF8"}, {r(3)}, ""},
        // Strict second bytes: E0 A0-BF, ED 80-9F, F0 90-BF, F4 80-8F.
        SplitCase{"e0_overlong", {"\xE0\x80\x80"}, {r(3)}, ""},
        SplitCase{"e0_lowest_valid", {"\xE0\xA0\x80"}, {"\xE0\xA0\x80"}, ""},
        SplitCase{"ed_surrogate", {"\xED\xA0\x80"}, {r(3)}, ""},
        SplitCase{"ed_highest_valid", {"\xED\x9F\xBF"}, {"\xED\x9F\xBF"}, ""},
        SplitCase{"f0_overlong", {"\xF0\x8F\xBF\xBF"}, {r(4)}, ""},
        SplitCase{"f0_lowest_valid", {"\xF0\x90\x80\x80"}, {"\xF0\x90\x80\x80"}, ""},
        SplitCase{"f4_above_max", {"\xF4\x90\x80\x80"}, {r(4)}, ""},
        SplitCase{"f4_highest_valid", {"\xF4\x8F\xBF\xBF"}, {"\xF4\x8F\xBF\xBF"}, ""},
        // A tail that cannot be completed is not held back.
        SplitCase{"e0_bad_second_at_end", {"\xE0\x80"}, {r(2)}, ""},
        SplitCase{"ed_bad_second_at_end", {"\xED\xA0"}, {r(2)}, ""},
        SplitCase{"f4_good_prefix_at_end", {"ok\xF4\x8F"}, {"ok"}, "\xF4\x8F"},
        // Long runs of ASCII, passed over in words, with what follows them still judged.
        SplitCase{"bad_byte_after_long_ascii",
                  {"0123456789abcdef\xFF"
                   "0123456789"},
                  {s("0123456789abcdef") + R + "0123456789"},
                  ""},
        SplitCase{"character_inside_long_ascii",
                  {"01234567\xC3\xA9"
                   "89abcdefgh\xE2\x82"},
                  {"01234567\xC3\xA9"
                   "89abcdefgh"},
                  "\xE2\x82"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Split, FullBufferOfCompleteCharactersIsOneChunk) {
  std::string pending;
  for (int i = 0; i < 16384 / 2; ++i) pending += "\xC3\xA9";
  std::string text = take_complete_text(pending);
  EXPECT_EQ(text.size(), 16384u);
  EXPECT_TRUE(pending.empty());
}

}  // namespace
}  // namespace orvel::terminal
