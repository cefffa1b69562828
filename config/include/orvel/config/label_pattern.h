// Window and webview label patterns: shell-style wildcards over the whole label,
// case-sensitive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ov/result.h"

namespace orvel::config {

// "*" matches any run of characters, the empty run included; "?" one character;
// "[...]" one character of the list (ranges "a-z"), "[!...]" one outside it; a "]" right
// after "[" or "[!" is a member; every other character matches itself. Characters are
// UTF-8 code points.
class LabelPattern {
 public:
  static ov::Result<LabelPattern> compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return m_text; }

 private:
  struct Range {
    char32_t first, last;
  };
  struct Token {
    enum class Kind { Literal, AnyChar, AnyRun, Set } kind;
    char32_t ch = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool token_matches(const Token& t, char32_t c) const;

  std::string m_text;
  std::vector<Token> m_tokens;
};

}  // namespace orvel::config
