// Lower-casing for names and queries: the Unicode default lower-case mapping of the whole
// text, the same whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace orvel::files {

// `text` must be well-formed UTF-8 (names pass through lossy UTF-8 first).
std::string lower_text(std::string_view text);
// The same into `out`, reusing its storage.
void lower_text_into(std::string_view text, std::string& out);

}  // namespace orvel::files
