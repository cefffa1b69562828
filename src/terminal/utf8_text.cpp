#include "terminal/utf8_text.h"

#include <cstdint>

namespace orvel::terminal {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What one sequence starting at `pos` is.
struct Scan {
  enum class Kind { Valid, Invalid, Incomplete } kind;
  size_t length;  // bytes of the character, of the maximal invalid subpart, or of the tail
};

// Number of bytes a lead byte announces, 0 for a byte that cannot start a character.
size_t sequence_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the byte right after `lead`; it excludes overlong forms,
// surrogates and code points above U+10FFFF.
bool second_byte_ok(uint8_t lead, uint8_t b) {
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return b >= 0x80 && b <= 0xBF;
  }
}

Scan scan_at(std::string_view bytes, size_t pos) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = at(pos);
  size_t need = sequence_length(lead);
  if (need == 0) return {Scan::Kind::Invalid, 1};
  if (need == 1) return {Scan::Kind::Valid, 1};
  size_t have = 1;
  while (have < need) {
    size_t i = pos + have;
    if (i == bytes.size()) return {Scan::Kind::Incomplete, have};
    uint8_t b = at(i);
    bool ok = have == 1 ? second_byte_ok(lead, b) : (b >= 0x80 && b <= 0xBF);
    // The bytes so far are the maximal subpart: one replacement for all of them.
    if (!ok) return {Scan::Kind::Invalid, have};
    ++have;
  }
  return {Scan::Kind::Valid, need};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    Scan s = scan_at(bytes, pos);
    if (s.kind != Scan::Kind::Valid) return false;
    pos += s.length;
  }
  return true;
}

std::string take_complete_text(std::string& pending) {
  std::string_view bytes = pending;
  std::string text;
  text.reserve(bytes.size());
  size_t pos = 0;
  size_t run_start = 0;  // start of the current run of valid bytes, copied in one go
  while (pos < bytes.size()) {
    Scan s = scan_at(bytes, pos);
    if (s.kind == Scan::Kind::Valid) {
      pos += s.length;
      continue;
    }
    text.append(bytes.substr(run_start, pos - run_start));
    if (s.kind == Scan::Kind::Incomplete) break;
    text.append(kReplacement);
    pos += s.length;
    run_start = pos;
  }
  if (pos == bytes.size()) {
    text.append(bytes.substr(run_start, pos - run_start));
    pending.clear();
  } else {
    pending.erase(0, pos);
  }
  return text;
}

}  // namespace orvel::terminal
