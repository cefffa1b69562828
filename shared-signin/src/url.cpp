#include "orvel/signin/url.h"

#include "orvel/base/text.h"
#include "orvel/build_settings.h"

namespace orvel::signin {

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string url_path_and_query(std::string_view address) {
  std::string_view text = base::trim_white_space(address);
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  const size_t start = text.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  std::string out(text.substr(start));
  if (out.front() != '/') out.insert(out.begin(), '/');
  size_t slashes = 0;
  while (slashes + 1 < out.size() && out[slashes] == '/' && out[slashes + 1] == '/') ++slashes;
  return out.substr(slashes);
}

std::string build_session_url(std::string_view ticket, std::string_view next_path) {
  return std::string(orvel::settings::kPlatformOrigin) + "/api/sso/session?ticket=" + percent_encode_component(ticket) +
         "&next=" + percent_encode_component(next_path);
}

}  // namespace orvel::signin
