#include "orvel/config/page_address.h"

#include <glib.h>

#include <memory>

namespace orvel::config {
namespace {

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

void lower_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string text_or_empty(const char* p) { return p ? std::string(p) : std::string(); }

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

}  // namespace

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

ov::Result<PageAddress> parse_page_address(std::string_view url) {
  if (url.empty()) return ov::fail("empty address");
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '\\')
      return ov::fail("address has a blank, control character or backslash");
  }
  if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr))
    return ov::fail("address is not UTF-8");

  const std::string text(url);
  GError* error = nullptr;
  std::unique_ptr<GUri, UriDeleter> uri(
      g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED),
                  &error));
  if (!uri) {
    std::string message = error ? error->message : "bad address";
    if (error) g_error_free(error);
    return ov::fail(message);
  }

  PageAddress a;
  a.protocol = text_or_empty(g_uri_get_scheme(uri.get()));
  lower_ascii(a.protocol);

  // The authority as written: between "scheme://" and the first "/", "?" or "#".
  size_t colon = text.find(':');
  if (colon == std::string::npos) return ov::fail("address has no scheme");
  bool has_authority = text.compare(colon + 1, 2, "//") == 0;
  std::string_view authority;
  if (has_authority) {
    std::string_view rest = std::string_view(text).substr(colon + 3);
    authority = rest.substr(0, rest.find_first_of("/?#"));
  }
  if (is_special(a.protocol) && a.protocol != "file") {
    // WHATWG parsers read "https:host" and "https:///host" as having the host "host";
    // GUri does not. Refuse both forms.
    if (!has_authority || authority.empty()) return ov::fail("address has no host");
  }
  if (authority.find('@') != authority.rfind('@'))
    return ov::fail("address has more than one @ in its authority");
  size_t at = authority.find('@');
  std::string_view host_part = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host_part.find('%') != std::string_view::npos)
    return ov::fail("address has a percent sign in its host");

  a.username = text_or_empty(g_uri_get_user(uri.get()));
  a.password = text_or_empty(g_uri_get_password(uri.get()));

  std::string host = text_or_empty(g_uri_get_host(uri.get()));
  if (host.find(':') != std::string::npos) {
    // An IPv6 literal; GUri drops the brackets.
    lower_ascii(host);
    for (char c : host) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
      if (!ok) return ov::fail("bad IPv6 address");
    }
    a.hostname = "[" + host + "]";
  } else if (!host.empty()) {
    std::unique_ptr<char, GFreeDeleter> ascii(g_hostname_to_ascii(host.c_str()));
    if (!ascii) return ov::fail("bad host");
    a.hostname = ascii.get();
    lower_ascii(a.hostname);
    if (auto ok = check_dns_host(a.hostname); !ok) return ov::fail(ok.error());
  } else if (is_special(a.protocol) && a.protocol != "file") {
    return ov::fail("address has no host");
  }

  int port = g_uri_get_port(uri.get());
  if (port >= 0 && port != default_port(a.protocol)) a.port = std::to_string(port);

  a.pathname = text_or_empty(g_uri_get_path(uri.get()));
  if (a.pathname.empty() && is_special(a.protocol)) a.pathname = "/";
  a.search = text_or_empty(g_uri_get_query(uri.get()));
  a.hash = text_or_empty(g_uri_get_fragment(uri.get()));
  return a;
}

}  // namespace orvel::config
