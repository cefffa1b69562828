// A page's address split into the components an origin pattern compares, in the URL
// Pattern standard's canonical form: lower-case scheme and host (IDNA applied), the
// scheme's default port written as empty, no "?" or "#" on query and fragment.
#pragma once

#include <string>
#include <string_view>

#include "ov/result.h"

namespace orvel::config {

struct PageAddress {
  std::string protocol;  // "https"
  std::string username;
  std::string password;
  std::string hostname;  // "app.orvel.example", "[::1]"
  std::string port;      // "" for the scheme's default port
  std::string pathname;
  std::string search;
  std::string hash;
};

// The address parsed by the base library's parser (which refuses, rather than guesses,
// inputs on which URL parsers are known to disagree), split into these components.
ov::Result<PageAddress> parse_page_address(std::string_view url);

}  // namespace orvel::config
