#include "orvel/base/utf8.h"

#include <cstdint>

namespace orvel::base {
namespace {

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

}  // namespace

Utf8Step utf8_step(std::string_view bytes, size_t pos) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = at(pos);
  size_t need = sequence_length(lead);
  if (need == 0) return {Utf8Step::Kind::Invalid, 1};
  if (need == 1) return {Utf8Step::Kind::Valid, 1, lead};
  char32_t cp = lead & (0x7F >> need);
  size_t have = 1;
  while (have < need) {
    size_t i = pos + have;
    if (i == bytes.size()) return {Utf8Step::Kind::Incomplete, have};
    uint8_t b = at(i);
    bool ok = have == 1 ? second_byte_ok(lead, b) : (b >= 0x80 && b <= 0xBF);
    // The bytes so far are the maximal subpart: one replacement for all of them.
    if (!ok) return {Utf8Step::Kind::Invalid, have};
    cp = (cp << 6) | (b & 0x3F);
    ++have;
  }
  return {Utf8Step::Kind::Valid, need, cp};
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    Utf8Step s = utf8_step(bytes, pos);
    if (s.kind != Utf8Step::Kind::Valid) return false;
    pos += s.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t run_start = 0;  // start of the current run of valid bytes, copied in one go
  size_t pos = 0;
  while (pos < bytes.size()) {
    Utf8Step s = utf8_step(bytes, pos);
    if (s.kind != Utf8Step::Kind::Valid) {
      text.append(bytes.substr(run_start, pos - run_start));
      text.append(kReplacementCharacter);
      run_start = pos + s.length;
    }
    pos += s.length;
  }
  text.append(bytes.substr(run_start));
  return text;
}

}  // namespace orvel::base
