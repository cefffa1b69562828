#include "orvel/config/label_pattern.h"

#include <vector>

#include "orvel/base/utf8.h"

namespace orvel::config {
namespace {

// The text as code points; each byte of an invalid sequence counts as one character of
// its own, in a private range past U+10FFFF so it never equals a real character, and
// matching stays total on any input.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    base::Utf8Step step = base::utf8_step(s, i);
    if (step.kind == base::Utf8Step::Kind::Valid) {
      out.push_back(step.code_point);
    } else {
      for (size_t k = 0; k < step.length; ++k) out.push_back(0x110000 + static_cast<unsigned char>(s[i + k]));
    }
    i += step.length;
  }
  return out;
}

}  // namespace

ov::Result<LabelPattern> LabelPattern::compile(std::string_view text) {
  LabelPattern p;
  p.m_text = std::string(text);
  std::vector<char32_t> cps = code_points(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    Token t{};
    if (c == U'*') {
      // A run of stars is one star.
      if (!p.m_tokens.empty() && p.m_tokens.back().kind == Token::Kind::AnyRun) continue;
      t.kind = Token::Kind::AnyRun;
    } else if (c == U'?') {
      t.kind = Token::Kind::AnyChar;
    } else if (c == U'[') {
      size_t j = i + 1;
      t.kind = Token::Kind::Set;
      if (j < cps.size() && cps[j] == U'!') {
        t.negated = true;
        ++j;
      }
      bool first = true;
      bool closed = false;
      while (j < cps.size()) {
        char32_t m = cps[j];
        if (m == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
          char32_t last = cps[j + 2];
          if (last < m) return ov::fail("bad range in label pattern: " + p.m_text);
          t.ranges.push_back({m, last});
          j += 3;
        } else {
          t.ranges.push_back({m, m});
          j += 1;
        }
      }
      if (!closed) return ov::fail("unclosed [ in label pattern: " + p.m_text);
      i = j;
    } else {
      t.kind = Token::Kind::Literal;
      t.ch = c;
    }
    p.m_tokens.push_back(std::move(t));
  }
  return p;
}

bool LabelPattern::token_matches(const Token& t, char32_t c) const {
  switch (t.kind) {
    case Token::Kind::Literal:
      return t.ch == c;
    case Token::Kind::AnyChar:
      return true;
    case Token::Kind::Set: {
      bool in = false;
      for (const Range& r : t.ranges)
        if (c >= r.first && c <= r.last) in = true;
      return in != t.negated;
    }
    case Token::Kind::AnyRun:
      return false;
  }
  return false;
}

bool LabelPattern::matches(std::string_view label) const {
  std::vector<char32_t> s = code_points(label);
  // Iterative wildcard matching: on a mismatch, let the last star take one more char.
  size_t ti = 0, si = 0;
  size_t star_t = std::string::npos, star_s = 0;
  while (si < s.size()) {
    if (ti < m_tokens.size() && m_tokens[ti].kind == Token::Kind::AnyRun) {
      star_t = ti++;
      star_s = si;
    } else if (ti < m_tokens.size() && token_matches(m_tokens[ti], s[si])) {
      ++ti;
      ++si;
    } else if (star_t != std::string::npos) {
      ti = star_t + 1;
      si = ++star_s;
    } else {
      return false;
    }
  }
  while (ti < m_tokens.size() && m_tokens[ti].kind == Token::Kind::AnyRun) ++ti;
  return ti == m_tokens.size();
}

}  // namespace orvel::config
