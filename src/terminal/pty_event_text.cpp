#include "terminal/pty_event_text.h"

#include <array>

namespace orvel::terminal {
namespace {

// Bytes that JSON text must escape: the quote, the backslash and the control characters.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

}  // namespace

std::string pty_data_json(uint32_t id, std::string_view text) {
  std::string out;
  // Terminal output escapes little: a line feed per line, an escape sequence now and then.
  out.reserve(text.size() + text.size() / 16 + 32);
  out += "{\"data\":\"";
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (!kEscaped[c]) continue;
    out.append(run, p);
    append_escaped(out, c);
    run = p + 1;
  }
  out.append(run, end);
  out += "\",\"id\":";
  out += std::to_string(id);
  out += '}';
  return out;
}

std::string pty_exit_json(uint32_t id) { return "{\"id\":" + std::to_string(id) + "}"; }

}  // namespace orvel::terminal
