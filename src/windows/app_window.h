// A page of the platform's host in a new instance of this program.
#pragma once

#include <string_view>

#include "ov/result.h"

namespace orvel::windows {

// Starts this program's own executable with `url` (checked and normalised) as its only
// argument, and lets it run on by itself; it is reaped when it ends.
ov::Status open_app_window(std::string_view url);

}  // namespace orvel::windows
