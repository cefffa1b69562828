#include "remote/password_rules.h"

#include <cstddef>

namespace orvel::remote {

namespace {

constexpr size_t kMinCharacters = 8;
constexpr size_t kMaxBytes = 128;

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool password_acceptable(std::string_view password) {
  if (password.size() > kMaxBytes) return false;
  size_t characters = 0;
  for (const char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\'') return false;
    if (!is_continuation_byte(byte)) ++characters;
  }
  return characters >= kMinCharacters;
}

}  // namespace orvel::remote
