#include "orvel/signin/text.h"

#include "orvel/base/utf8.h"

namespace orvel::signin {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The blank character that fills text[start, end) exactly, if any.
bool is_blank_at(std::string_view text, size_t start, size_t end) {
  base::Utf8Step step = base::utf8_step(text.substr(0, end), start);
  return step.kind == base::Utf8Step::Kind::Valid && step.length == end - start && is_white_space(step.code_point);
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  // Leading blanks, one character at a time.
  size_t begin = 0;
  while (begin < text.size()) {
    base::Utf8Step step = base::utf8_step(text, begin);
    if (step.kind != base::Utf8Step::Kind::Valid || !is_white_space(step.code_point)) break;
    begin += step.length;
  }
  // Trailing blanks: step back to the start of the last character (at most 3 bytes of
  // continuation) and test it.
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_blank_at(text, start, end)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace orvel::signin
