// Shell output to page text: whole UTF-8 characters, invalid bytes made visible.
#pragma once

#include <string>

namespace orvel::terminal {

// Takes from the front of `pending` everything that can be sent now and returns it as
// valid UTF-8: each maximal invalid subpart becomes one U+FFFD. A character cut short at
// the very end (a prefix that more bytes could still complete) stays in `pending` for the
// next read, even when invalid bytes came before it.
std::string take_complete_text(std::string& pending);

}  // namespace orvel::terminal
