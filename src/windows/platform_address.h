// Which addresses the window commands open: https pages on the host of the build's own
// start address, and nothing else.
#pragma once

#include <expected>
#include <string_view>

#include "orvel/base/address.h"

namespace orvel::windows {

enum class AddressRefusal {
  NoPanelAddress,  // the start address itself does not parse
  BadAddress,      // the page's address does not parse
  ForeignHost,     // not https, or another host (ports are not compared)
};

// `url` parsed and normalised, when it is an https address whose host is byte for byte
// the host of `start`.
std::expected<base::Address, AddressRefusal> platform_address(std::string_view start, std::string_view url);

}  // namespace orvel::windows
