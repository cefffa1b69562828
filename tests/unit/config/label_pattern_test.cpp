// Window label patterns: shell-style wildcards over the whole label, case-sensitive.
#include <gtest/gtest.h>

#include "orvel/config/label_pattern.h"

namespace orvel::config {
namespace {

struct Case {
  const char* pattern;
  const char* label;
  bool matches;
};

class LabelMatch : public testing::TestWithParam<Case> {};

TEST_P(LabelMatch, MatchesTheWholeLabel) {
  const Case& c = GetParam();
  auto p = LabelPattern::compile(c.pattern);
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Wildcards, LabelMatch,
    testing::Values(Case{"main", "main", true}, Case{"main", "mainx", false}, Case{"main", "xmain", false},
                    Case{"main", "Main", false}, Case{"main", "", false}, Case{"", "", true}, Case{"", "a", false},
                    Case{"orvel-battle-*", "orvel-battle-", true}, Case{"orvel-battle-*", "orvel-battle-x", true},
                    Case{"orvel-battle-*", "orvel-battle-a-b", true}, Case{"orvel-battle-*", "orvel-battle", false},
                    Case{"orvel-battle-*", "Orvel-battle-x", false}, Case{"orvel-battle-*", "xorvel-battle-", false},
                    Case{"private-*", "private-", true}, Case{"private-*", "private-42", true},
                    Case{"private-*", "privat-1", false}, Case{"*", "", true}, Case{"*", "anything", true},
                    Case{"**", "x", true}, Case{"a*b*c", "abc", true}, Case{"a*b*c", "aXbYc", true},
                    Case{"a*b*c", "aXbY", false}, Case{"a*b", "abab", true}, Case{"*-x", "a-x-x", true},
                    Case{"?", "a", true}, Case{"?", "", false}, Case{"?", "ab", false}, Case{"a?c", "abc", true},
                    Case{"a?c", "ac", false}, Case{"?", "\xC3\xA9", true},  // one character of two bytes
                    // Each byte of an invalid sequence is a character of its own, equal only to itself.
                    Case{"??", "\xE2\x82", true}, Case{"?", "\xE2\x82", false}, Case{"a\xFF", "a\xFF", true},
                    Case{"[\xFF]", "\xFE", false}, Case{"\xC3?", "\xC3\xA9", false}, Case{"[abc]", "b", true},
                    Case{"[abc]", "d", false}, Case{"[a-c]x", "bx", true}, Case{"[a-c]x", "Bx", false},
                    Case{"[!a-c]", "d", true}, Case{"[!a-c]", "a", false}, Case{"[]]", "]", true},
                    Case{"[!]]", "]", false}, Case{"[!]]", "a", true}, Case{"[a-]", "-", true}, Case{"[*]", "*", true},
                    Case{"[*]", "a", false}, Case{"[?]", "?", true}, Case{"[?]", "a", false}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(LabelPatternCompile, KeepsItsText) {
  auto p = LabelPattern::compile("orvel-battle-*");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->text(), "orvel-battle-*");
}

TEST(LabelPatternCompile, RefusesUnclosedOrReversedSets) {
  EXPECT_FALSE(LabelPattern::compile("[abc").has_value());
  EXPECT_FALSE(LabelPattern::compile("[").has_value());
  EXPECT_FALSE(LabelPattern::compile("[!").has_value());
  EXPECT_FALSE(LabelPattern::compile("[z-a]").has_value());
}

}  // namespace
}  // namespace orvel::config
