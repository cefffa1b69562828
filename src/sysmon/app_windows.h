// Which processes own application windows on the desktop, as the window manager lists
// them through wmctrl.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvel::sysmon {

// The distinct owner pids of a `wmctrl -lp` listing (third column), in order of first
// appearance; windows without a known owner (0) and lines without a number are skipped.
std::vector<uint32_t> parse_window_owners(std::string_view listing);

// Runs wmctrl and reads its listing; empty when there is no window manager to ask.
std::vector<uint32_t> application_window_owners();

}  // namespace orvel::sysmon
