// The arguments of a page call, read from the call's JSON text.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ov {

// The JSON value of `text`, or none when it is not valid JSON. Long plain string values
// (printable ASCII without escapes, such as a download's Base64 pieces) are taken out of
// the text before the JSON reader sees it and put back into the result: the reader takes
// one character at a time, about 100 MB/s, which would hold the main thread for over
// 20 ms on a 2 MiB piece, while such a string's value is its bytes as they stand. Taking
// one string token out for another never changes whether the text is valid.
std::optional<nlohmann::json> parse_payload(std::string_view text);

}  // namespace ov
