#include "orvel/base/address.h"

#include <glib.h>

#include "orvel/base/ascii.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/utf8.h"

namespace orvel::base {
namespace {

std::optional<std::string> text_if_set(const char* p) { return p ? std::optional<std::string>(p) : std::nullopt; }

ov::Status check_dns_host(std::string_view host) {
  // Labels of letters, digits, "-" and "_"; a single trailing "." is kept, as browsers do.
  std::string_view body = host;
  if (body.ends_with('.')) body.remove_suffix(1);
  if (body.empty()) return ov::fail("empty host");
  size_t label = 0;
  for (char c : body) {
    if (c == '.') {
      if (label == 0) return ov::fail("empty label in host");
      label = 0;
      continue;
    }
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return ov::fail("bad character in host");
    ++label;
  }
  if (label == 0) return ov::fail("empty label in host");
  return {};
}

// The host as GUri gives it (IPv6 literals without brackets), normalised.
ov::Result<std::string> normalised_host(std::string host) {
  if (host.find(':') != std::string::npos) {
    lower_ascii(host);
    for (char c : host) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
      if (!ok) return ov::fail("bad IPv6 address");
    }
    return "[" + host + "]";
  }
  GText ascii(g_hostname_to_ascii(host.c_str()));
  if (!ascii) return ov::fail("bad host");
  std::string out = ascii.get();
  lower_ascii(out);
  OV_TRY_STATUS(check_dns_host(out));
  return out;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

ov::Result<Address> parse_address(std::string_view url) {
  if (url.empty()) return ov::fail("empty address");
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '\\') return ov::fail("address has a blank, control character or backslash");
  }
  if (!is_valid_utf8(url)) return ov::fail("address is not UTF-8");

  const std::string text(url);
  GErrorSlot error;
  GUriPtr uri(
      g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED), error.out()));
  if (!uri) return ov::fail(error.message_or("bad address"));

  Address a;
  a.scheme = ascii_lowered(g_uri_get_scheme(uri.get()));
  const bool needs_host = is_special_scheme(a.scheme) && a.scheme != "file";

  // The authority as written: between "scheme://" and the first "/", "?" or "#".
  size_t colon = text.find(':');
  if (colon == std::string::npos) return ov::fail("address has no scheme");
  bool has_authority = text.compare(colon + 1, 2, "//") == 0;
  std::string_view authority;
  if (has_authority) {
    std::string_view rest = std::string_view(text).substr(colon + 3);
    authority = rest.substr(0, rest.find_first_of("/?#"));
  }
  // WHATWG parsers read "https:host" and "https:///host" as having the host "host"; GUri
  // does not. Refuse both forms.
  if (needs_host && (!has_authority || authority.empty())) return ov::fail("address has no host");
  if (authority.find('@') != authority.rfind('@')) return ov::fail("address has more than one @ in its authority");
  size_t at = authority.find('@');
  std::string_view host_part = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host_part.find('%') != std::string_view::npos) return ov::fail("address has a percent sign in its host");

  a.user = text_if_set(g_uri_get_user(uri.get()));
  a.password = text_if_set(g_uri_get_password(uri.get()));

  const char* host = g_uri_get_host(uri.get());
  a.has_authority = host != nullptr;
  if (host && *host) {
    OV_TRY(normalised, normalised_host(host));
    a.host = std::move(normalised);
  } else if (needs_host) {
    return ov::fail("address has no host");
  }

  int port = g_uri_get_port(uri.get());
  if (port >= 0 && port != default_port(a.scheme)) a.port = port;

  a.path = g_uri_get_path(uri.get());
  if (a.path.empty() && is_special_scheme(a.scheme)) a.path = "/";
  a.query = text_if_set(g_uri_get_query(uri.get()));
  a.fragment = text_if_set(g_uri_get_fragment(uri.get()));
  return a;
}

std::string Address::text() const {
  std::string out = scheme + ":";
  if (has_authority) {
    out += "//";
    if (user) {
      out += *user;
      if (password) out += ":" + *password;
      out += "@";
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace orvel::base
