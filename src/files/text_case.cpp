/*
 * Lower-cases UTF-8 text one character at a time with GLib, handling two capitals itself: the
 * dotted I, which becomes two characters, and sigma, whose small form depends on its neighbours.
 * Pure ASCII text takes a shorter path that decodes nothing.
 */
#include "files/text_case.h"

#include <glib.h>

#include <vector>

namespace orvel::files {
namespace {

constexpr gunichar kCapitalSigma = 0x03A3;
constexpr gunichar kSmallSigma = 0x03C3;
constexpr gunichar kFinalSigma = 0x03C2;
constexpr gunichar kCapitalIWithDot = 0x0130;

bool is_cased(gunichar c) { return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c); }

// Marks, format characters, modifiers and the word-internal punctuation that case
// mapping looks through.
bool is_case_ignorable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      break;
  }
  // The general category of these characters is not among those above, so they are listed singly;
  // an apostrophe, for one, must not end a word.
  switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
      return true;
    default:
      return false;
  }
}

void append(std::string& out, gunichar c) {
  char buf[8];
  // GLib writes no terminating NUL, so the returned length is the only mark of where the character
  // ends.
  const int n = g_unichar_to_utf8(c, buf);
  out.append(buf, static_cast<size_t>(n));
}

// A capital sigma ends a word when a cased letter comes before it and none after it,
// looking through case-ignorable characters on both sides.
bool ends_word(const std::vector<gunichar>& chars, size_t at) {
  bool before = false;
  // The index is tested before it is lowered, so the scan starts at at - 1 and ends cleanly at 0
  // although size_t is unsigned.
  for (size_t i = at; i-- > 0;) {
    if (is_case_ignorable(chars[i])) continue;
    before = is_cased(chars[i]);
    break;
  }
  // A sigma standing alone or starting a word keeps the ordinary small form.
  if (!before) return false;
  for (size_t i = at + 1; i < chars.size(); ++i) {
    if (is_case_ignorable(chars[i])) continue;
    return !is_cased(chars[i]);
  }
  return true;
}

}  // namespace

void lower_text_into(std::string_view text, std::string& out) {
  // `text` must not point into `out`, which is emptied before `text` is read.
  out.clear();
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return;
  }
  // The whole text is decoded up front because ends_word looks both ways from a sigma.
  std::vector<gunichar> chars;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
    chars.push_back(g_utf8_get_char(p));
  for (size_t i = 0; i < chars.size(); ++i) {
    const gunichar c = chars[i];
    if (c == kCapitalIWithDot) {
      // g_unichar_tolower returns a single character, so the pair of "i" and a combining dot is
      // written by hand.
      append(out, 'i');
      append(out, 0x0307);
    } else if (c == kCapitalSigma) {
      append(out, ends_word(chars, i) ? kFinalSigma : kSmallSigma);
    } else {
      append(out, g_unichar_tolower(c));
    }
  }
}

std::string lower_text(std::string_view text) {
  std::string out;
  lower_text_into(text, out);
  return out;
}

}  // namespace orvel::files
