// The arguments of a page call, read from the call's JSON text.
#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvel/base/json_reader.h"

namespace ov {

// The JSON value of `text`, read as all outside JSON is (orvel/base/json_reader.h): no
// deeper than the depth limit, lone surrogates as U+FFFD. Long plain string values
// (printable ASCII without escapes, such as a download's Base64 pieces) are taken out of
// the text before the JSON reader sees it and put back into the result: the reader takes
// one character at a time, about 100 MB/s, which would hold the main thread for over
// 20 ms on a 2 MiB piece, while such a string's value is its bytes as they stand. Taking
// one string token out for another never changes whether the text is valid.
std::expected<nlohmann::json, orvel::base::JsonReadError> parse_payload(std::string_view text);

}  // namespace ov
