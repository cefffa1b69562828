#include "store/chunk_codec.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "orvel/base/ascii.h"

namespace orvel::store {
namespace {

constexpr size_t kMaxNameBytes = 128;

bool kept_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// One table per position in a group of four characters: the character's six bits already
// shifted into place, or kStop for anything that is not in the alphabet (a blank, "=" or a
// bad byte), which sends the decoder to its careful path.
constexpr uint32_t kStop = 0x80000000u;

constexpr int8_t kNotAlphabet = -1;
constexpr int8_t kBlank = -2;
constexpr int8_t kPad = -3;

constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> t{};
  t.fill(kNotAlphabet);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<int8_t>(i);
    t['a' + i] = static_cast<int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  t['\t'] = t['\n'] = t['\r'] = t[' '] = kBlank;
  t['='] = kPad;
  return t;
}();

constexpr std::array<uint32_t, 256> shifted(int shift) {
  std::array<uint32_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = kValues[c] >= 0 ? static_cast<uint32_t>(kValues[c]) << shift : kStop;
  return t;
}

constexpr auto kAt0 = shifted(18);
constexpr auto kAt1 = shifted(12);
constexpr auto kAt2 = shifted(6);
constexpr auto kAt3 = shifted(0);

}  // namespace

ov::Result<std::string> installer_file_name(std::string_view requested) {
  if (auto cut = requested.find_last_of("/\\"); cut != std::string_view::npos) requested.remove_prefix(cut + 1);
  std::string name;
  for (char c : requested)
    if (kept_in_name(c)) name.push_back(c);
  const size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return ov::fail(std::string(kBadInstallerName));
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  if (name.size() > kMaxNameBytes) return ov::fail(std::string(kBadInstallerName));
  const std::string lower = base::ascii_lowered(name);
  for (std::string_view ending : {".exe", ".msi", ".appimage", ".deb"})
    if (lower.ends_with(ending)) return name;
  return ov::fail(std::string(kUnsupportedInstallerKind));
}

ov::Result<std::string> decode_base64_chunk(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  std::string out;
  bool bad = false;
  out.resize_and_overwrite(n / 4 * 3 + 3, [&](char* dst, size_t) {
    size_t i = 0;
    size_t o = 0;
    uint32_t bits = 0;  // pending bits, the newest lowest
    int pending = 0;    // how many
    for (;;) {
      // Whole groups of four alphabet characters while no bits are pending: the common case,
      // two groups (six bytes, written as one eight-byte store) at a time.
      if (pending == 0) {
        while (i + 8 <= n) {
          const uint32_t first = kAt0[in[i]] | kAt1[in[i + 1]] | kAt2[in[i + 2]] | kAt3[in[i + 3]];
          const uint32_t second = kAt0[in[i + 4]] | kAt1[in[i + 5]] | kAt2[in[i + 6]] | kAt3[in[i + 7]];
          if ((first | second) & kStop) break;
          // The output has room: at least two bytes beyond these six are reserved.
          const uint64_t bytes = __builtin_bswap64(((static_cast<uint64_t>(first) << 24) | second) << 16);
          std::memcpy(dst + o, &bytes, 8);
          i += 8;
          o += 6;
        }
        while (i + 4 <= n) {
          const uint32_t group = kAt0[in[i]] | kAt1[in[i + 1]] | kAt2[in[i + 2]] | kAt3[in[i + 3]];
          if (group & kStop) break;
          dst[o] = static_cast<char>(group >> 16);
          dst[o + 1] = static_cast<char>(group >> 8);
          dst[o + 2] = static_cast<char>(group);
          i += 4;
          o += 3;
        }
      }
      if (i >= n) break;
      const int8_t v = kValues[in[i++]];
      if (v == kBlank) continue;
      if (v == kPad) break;
      if (v == kNotAlphabet) {
        bad = true;
        return size_t{0};
      }
      bits = (bits << 6) | static_cast<uint32_t>(v);
      pending += 6;
      if (pending >= 8) {
        pending -= 8;
        dst[o++] = static_cast<char>(bits >> pending);
        bits &= (1u << pending) - 1;
      }
    }
    return o;
  });
  if (bad) return ov::fail(std::string(kBadBase64));
  return out;
}

}  // namespace orvel::store
