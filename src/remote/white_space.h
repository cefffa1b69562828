// Trimming white space from valid UTF-8 text: the characters with the Unicode White_Space
// property, so a no-break or ideographic space around the engine's output goes as well as
// blanks and line ends.
#pragma once

#include <string_view>

namespace orvel::remote {

bool is_white_space(char32_t c);

// `text` (valid UTF-8) without white space at its start.
std::string_view trim_start(std::string_view text);
// `text` (valid UTF-8) without white space at either end.
std::string_view trim(std::string_view text);

}  // namespace orvel::remote
