// UTF-8 read strictly (no overlong forms, surrogates or code points above U+10FFFF), and
// made lossless-or-visible: each maximal invalid subpart becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::base {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// What the bytes at one position hold.
struct Utf8Step {
  enum class Kind {
    Valid,       // one whole character
    Invalid,     // a maximal subpart that no further byte can complete
    Incomplete,  // a prefix of a character cut short by the end of the bytes
  };
  Kind kind;
  size_t length;            // bytes of the character, of the invalid subpart, or of the tail
  char32_t code_point = 0;  // the character, when valid
};

// Reads the sequence starting at `pos` (< bytes.size()).
Utf8Step utf8_step(std::string_view bytes, size_t pos);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: each maximal invalid subpart, a tail cut short included, is
// one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace orvel::base
