// Small text helpers shared by the sign-in library and the shell's start-up.
#pragma once

#include <string>
#include <string_view>

namespace orvel::signin {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text);

// The text without leading and trailing Unicode White_Space characters. Bytes that are
// not well-formed UTF-8 count as non-blank.
std::string_view trim_unicode_white_space(std::string_view text);

// The C-locale description of an errno value followed by " (os error N)".
std::string os_error_text(int err);

}  // namespace orvel::signin
