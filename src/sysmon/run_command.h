// Starting a command line from the panel as a process of its own, in a new session,
// apart from the shell's streams.
#pragma once

#include <string_view>

#include "orvel/base/result.h"

namespace orvel::sysmon {

// Trims Unicode blanks from both ends ("empty" when nothing is left) and starts
// `setsid sh -c <cmd>` with its streams on the null device. The shell does not wait for
// the command; the child is reaped when it ends.
ov::Status run_command_line(std::string_view cmd);

}  // namespace orvel::sysmon
