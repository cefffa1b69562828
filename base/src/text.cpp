/*
 * Trims text by two measures: Unicode White_Space, which needs the UTF-8 decoded step by step, and
 * ASCII blanks, which can be tested byte by byte from either end. The trimmed results are views
 * into the caller's bytes, so they live only as long as those do.
 */
#include "orvel/base/text.h"

#include <cstddef>

#include "orvel/base/utf8.h"

namespace orvel::base {
namespace {

// The length of the White_Space character at `pos`, 0 when none starts there.
size_t white_space_at(std::string_view text, size_t pos) {
  // `pos` must lie inside the text, as utf8_step reads that byte unchecked.
  const Utf8Step step = utf8_step(text, pos);
  return step.kind == Utf8Step::Kind::Valid && is_white_space(step.code_point) ? step.length : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
  }
}

std::string_view trim_white_space_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t length = white_space_at(text, pos);
    if (length == 0) break;
    pos += length;
  }
  return text.substr(pos);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_white_space_start(text);
  // The end of the last character that is not white space.
  size_t end = 0;
  // Scans forward, since characters vary in length: "a b " moves `end` to 1, then 3, and the last
  // blank leaves it there. Invalid bytes count as text and are kept.
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = utf8_step(text, pos);
    pos += step.length;
    if (step.kind != Utf8Step::Kind::Valid || !is_white_space(step.code_point)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_ascii_blanks(std::string_view text) {
  while (!text.empty() && is_ascii_blank(text.front())) text.remove_prefix(1);
  return trim_ascii_blanks_end(text);
}

std::string_view trim_ascii_blanks_end(std::string_view text) {
  while (!text.empty() && is_ascii_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace orvel::base
