#include "main/own_page.h"

#include "orvel/base/address.h"
#include "orvel/build_settings.h"
#include "ov/application.h"

namespace orvel {

bool is_own_page(const ov::Window& window) {
  if (window.label() != "main") return false;
  auto address = window.current_url();
  if (!address) return false;
  auto current = base::parse_address(*address);
  if (!current) {
    // The embedded pages' address always parses; anything else is foreign.
    return address->rfind(std::string(ov::kAssetScheme) + "://", 0) == 0;
  }
  if (current->scheme == ov::kAssetScheme || current->host == ov::kAssetHost) return true;
  auto start = base::parse_address(BUILTIN_START_URL);
  if (!start) return false;
  return current->scheme == "https" && current->host == start->host;
}

bool is_own_page(const ov::CommandCall& call) {
  auto window = call.window();
  return window && is_own_page(*window);
}

}  // namespace orvel
