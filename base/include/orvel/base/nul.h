// Texts from a page that become paths or program arguments must not hold a NUL byte: the
// system would silently cut them there.
#pragma once

#include <string_view>

#include "orvel/base/result.h"

namespace orvel::base {

inline constexpr std::string_view kNulInPathError = "file name contained an unexpected NUL byte";

// Fails with kNulInPathError when `text` holds a NUL byte.
inline ov::Status refuse_nul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return ov::fail(std::string(kNulInPathError));
  return {};
}

}  // namespace orvel::base
