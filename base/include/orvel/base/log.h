// Lines on standard error for what the program goes on past instead of returning it. Each
// line is written whole, under one lock, so lines of concurrent threads never interleave.
#pragma once

#include <string>
#include <string_view>

#include "orvel/base/result.h"

namespace orvel::base {

// Writes "room: text" and a newline.
void log(std::string_view room, std::string_view text);

// Writes `line` and a newline as it is, for lines whose whole form is fixed elsewhere.
void log_line(std::string_view line);

// Goes on past a failure that matters to whoever reads the log: "room: what: error".
template <class T>
void log_failure(const ov::Result<T>& result, std::string_view room, std::string_view what) {
  if (!result) log(room, std::string(what) + ": " + result.error());
}

}  // namespace orvel::base
