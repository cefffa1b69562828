// ASCII case: the letters A-Z only, whatever the locale; other bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace orvel::base {

inline void lower_ascii(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  lower_ascii(out);
  return out;
}

}  // namespace orvel::base
