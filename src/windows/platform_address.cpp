#include "windows/platform_address.h"

namespace orvel::windows {

std::expected<base::Address, AddressRefusal> platform_address(std::string_view start, std::string_view url) {
  auto panel = base::parse_address(start);
  if (!panel) return std::unexpected(AddressRefusal::NoPanelAddress);
  auto page = base::parse_address(url);
  if (!page) return std::unexpected(AddressRefusal::BadAddress);
  if (page->scheme != "https" || page->host.empty() || page->host != panel->host)
    return std::unexpected(AddressRefusal::ForeignHost);
  return *page;
}

}  // namespace orvel::windows
