// Address parsing for the shell's own decisions (start address, own page, window
// commands). Inputs on which parsers could disagree are refused outright.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel {

struct ParsedUrl {
  std::string scheme;  // lower-case
  std::string host;    // lower-case, IDNA ASCII form; empty when the address has none
  std::optional<int> port;
  std::string path;
  std::string query;
  std::string fragment;
  // The address written back in its normalised form.
  std::string normalised;
};

// Parses an absolute address; nothing for a relative or malformed text, or one holding a
// backslash, a control character or a blank.
std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace orvel
