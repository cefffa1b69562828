#include "windows/platform_address.h"

namespace orvel::windows {

std::expected<ParsedUrl, AddressRefusal> platform_address(std::string_view start, std::string_view url) {
  auto panel = parse_url(start);
  if (!panel) return std::unexpected(AddressRefusal::NoPanelAddress);
  auto page = parse_url(url);
  if (!page) return std::unexpected(AddressRefusal::BadAddress);
  if (page->scheme != "https" || page->host.empty() || page->host != panel->host)
    return std::unexpected(AddressRefusal::ForeignHost);
  return *page;
}

}  // namespace orvel::windows
