// The one reader of JSON that comes from outside the process: page calls, events, the
// output of programs and the replies of servers. It nests no deeper than a fixed limit,
// so nothing that later walks the value (copying, writing, comparing it) can run out of
// stack, and it reads every text that the JSON grammar allows, a lone surrogate included.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::base {

// Arrays and objects nest at most this deep: far beyond any real reply, and shallow
// enough for a recursive walk of the value on any thread's stack, sanitizer builds too.
inline constexpr size_t kJsonDepthLimit = 512;

enum class JsonReadError {
  Invalid,       // not one JSON value (trailing text included)
  TooDeep,       // nests deeper than kJsonDepthLimit
  DuplicateKey,  // the top-level object repeats a key, where that is refused
};

// Whether the top-level object may repeat a key (the last one wins, as in the reader)
// or must not.
enum class TopLevelKeys { LastWins, Unique };

// One JSON value read from `text`. A \u escape of a lone surrogate (half of a pair
// without its other half, which JSON.stringify writes for a cut pair) reads as U+FFFD.
std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text,
                                                       TopLevelKeys keys = TopLevelKeys::LastWins);

}  // namespace orvel::base
