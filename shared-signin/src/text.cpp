#include "orvel/signin/text.h"

#include <locale.h>
#include <clocale>
#include <cstdint>
#include <cstring>

namespace orvel::signin {
namespace {

// Decodes one well-formed UTF-8 sequence at `p`; returns its length, 0 when malformed.
size_t decode_one(std::string_view s, size_t p, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[p]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (p + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[p + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  char32_t cp;
  for (size_t p = 0; p < text.size();) {
    const size_t n = decode_one(text, p, cp);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // Leading blanks, one character at a time.
  size_t begin = 0;
  char32_t cp;
  while (begin < text.size()) {
    const size_t n = decode_one(text, begin, cp);
    if (n == 0 || !is_white_space(cp)) break;
    begin += n;
  }
  // Trailing blanks: step back to the start of the last character (at most 3 bytes of
  // continuation) and test it.
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const size_t n = decode_one(text, start, cp);
    if (n != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string os_error_text(int err) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* desc = c_locale ? strerror_l(err, c_locale) : "Unknown error";
  return std::string(desc) + " (os error " + std::to_string(err) + ")";
}

}  // namespace orvel::signin
