// Whether a locale name denotes Persian.
#pragma once

#include <string_view>

namespace orvel::signin {

// Looks only at the given text: trims it, keeps the language part before the first
// "-", ".", "@" or "_", lower-cases ASCII letters and compares it with the Persian codes.
bool system_locale_is_persian(std::string_view locale);

}  // namespace orvel::signin
