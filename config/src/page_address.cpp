#include "orvel/config/page_address.h"

#include "orvel/base/address.h"

namespace orvel::config {

ov::Result<PageAddress> parse_page_address(std::string_view url) {
  OV_TRY(parsed, base::parse_address(url));
  PageAddress a;
  a.protocol = std::move(parsed.scheme);
  a.username = parsed.user.value_or("");
  a.password = parsed.password.value_or("");
  a.hostname = std::move(parsed.host);
  if (parsed.port) a.port = std::to_string(*parsed.port);
  a.pathname = std::move(parsed.path);
  a.search = parsed.query.value_or("");
  a.hash = parsed.fragment.value_or("");
  return a;
}

}  // namespace orvel::config
