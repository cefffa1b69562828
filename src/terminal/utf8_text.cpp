#include "terminal/utf8_text.h"

#include "orvel/base/utf8.h"

namespace orvel::terminal {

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
  std::string text = base::lossy_utf8(bytes.substr(0, end));
  pending.erase(0, end);
  return text;
}

}  // namespace orvel::terminal
