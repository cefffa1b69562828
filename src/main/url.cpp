#include "main/url.h"

#include <glib.h>

#include <algorithm>

namespace orvel {
namespace {

bool has_ambiguous_bytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '\\';
  });
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

int default_port(const std::string& scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return -1;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  if (text.empty() || has_ambiguous_bytes(text) || !g_utf8_validate(text.data(), text.size(), nullptr))
    return std::nullopt;
  std::string owned(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(owned.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  ParsedUrl out;
  out.scheme = ascii_lower(g_uri_get_scheme(uri));
  if (const char* host = g_uri_get_host(uri); host && *host) {
    gchar* ascii = g_hostname_to_ascii(host);
    if (!ascii) {
      g_uri_unref(uri);
      return std::nullopt;
    }
    out.host = ascii_lower(ascii);
    g_free(ascii);
  }
  int port = g_uri_get_port(uri);
  if (port >= 0 && port != default_port(out.scheme)) out.port = port;
  out.path = g_uri_get_path(uri);
  if (const char* q = g_uri_get_query(uri)) out.query = q;
  if (const char* f = g_uri_get_fragment(uri)) out.fragment = f;
  if ((out.scheme == "http" || out.scheme == "https") && out.host.empty()) {
    g_uri_unref(uri);
    return std::nullopt;
  }
  if ((out.scheme == "http" || out.scheme == "https") && out.path.empty()) out.path = "/";
  out.normalised = out.scheme + ":";
  if (g_uri_get_host(uri)) {
    out.normalised += "//";
    if (const char* user = g_uri_get_userinfo(uri)) out.normalised += std::string(user) + "@";
    out.normalised += out.host;
    if (out.port) out.normalised += ":" + std::to_string(*out.port);
  }
  out.normalised += out.path;
  if (g_uri_get_query(uri)) out.normalised += "?" + out.query;
  if (g_uri_get_fragment(uri)) out.normalised += "#" + out.fragment;
  g_uri_unref(uri);
  return out;
}

}  // namespace orvel
