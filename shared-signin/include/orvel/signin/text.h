// Small text helpers shared by the sign-in library and the shell's start-up.
#pragma once

#include <string_view>

namespace orvel::signin {

// The text without leading and trailing Unicode White_Space characters. Bytes that are
// not well-formed UTF-8 count as non-blank.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace orvel::signin
