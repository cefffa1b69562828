#include "remote/white_space.h"

#include <cstddef>

#include "orvel/base/utf8.h"

namespace orvel::remote {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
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
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Bytes of the white space at the start of `text`.
size_t leading_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const base::Utf8Step step = base::utf8_step(text, pos);
    if (step.kind != base::Utf8Step::Kind::Valid || !is_white_space(step.code_point)) break;
    pos += step.length;
  }
  return pos;
}

}  // namespace

std::string_view trim_start(std::string_view text) { return text.substr(leading_white_space(text)); }

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  // The end of the last character that is not white space.
  size_t end = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const base::Utf8Step step = base::utf8_step(text, pos);
    pos += step.length;
    if (step.kind != base::Utf8Step::Kind::Valid || !is_white_space(step.code_point)) end = pos;
  }
  return text.substr(0, end);
}

}  // namespace orvel::remote
