#include "terminal/utf8_text.h"

#include <cstdint>
#include <cstring>

#include "orvel/base/utf8.h"

namespace orvel::terminal {
namespace {

// The end of the run of ASCII bytes that starts at `p`, eight bytes at a time.
const char* ascii_run_end(const char* p, const char* end) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word & 0x8080808080808080ull) break;
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

// Whether `bytes` is valid UTF-8; most output is ASCII, which is skipped in words.
bool valid_text(std::string_view bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  for (const char* p = begin; (p = ascii_run_end(p, end)) < end;) {
    base::Utf8Step step = base::utf8_step(bytes, static_cast<size_t>(p - begin));
    if (step.kind != base::Utf8Step::Kind::Valid) return false;
    p += step.length;
  }
  return true;
}

}  // namespace

std::string take_complete_text(std::string& pending) {
  std::string_view bytes = pending;
  // A tail cut short starts with a lead byte, which no earlier sequence can take in, within
  // the last three bytes; everything before it goes now.
  size_t end = bytes.size();
  for (size_t i = bytes.size() > 3 ? bytes.size() - 3 : 0; i < bytes.size(); ++i) {
    if (base::utf8_step(bytes, i).kind == base::Utf8Step::Kind::Incomplete) {
      end = i;
      break;
    }
  }
  std::string_view chunk = bytes.substr(0, end);
  std::string text;
  if (!valid_text(chunk)) {
    text = base::lossy_utf8(chunk);
  } else if (end == pending.size()) {
    // Valid as it is, and nothing held back: the bytes themselves are the text.
    text = std::move(pending);
    pending = std::string();
    return text;
  } else {
    text.assign(chunk);
  }
  pending.erase(0, end);
  return text;
}

}  // namespace orvel::terminal
