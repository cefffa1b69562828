// Lines on standard error for what the program goes on past instead of returning it. Each
// line is written whole, under one lock, so lines of concurrent threads never interleave.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "orvel/base/result.h"

namespace orvel::base {

// Writes "room: text" and a newline.
void log(std::string_view room, std::string_view text);

// Writes `line` and a newline as it is, for lines whose whole form is fixed elsewhere.
void log_line(std::string_view line);

// Goes on past a failure that matters to whoever reads the log: "room: what: error". The
// error is a text, or a system error that gives its text.
template <class T, class E>
void log_failure(const std::expected<T, E>& result, std::string_view room, std::string_view what) {
  if (result) return;
  if constexpr (std::is_convertible_v<const E&, std::string_view>)
    log(room, std::string(what) + ": " + std::string(result.error()));
  else
    log(room, std::string(what) + ": " + result.error().text());
}

}  // namespace orvel::base
