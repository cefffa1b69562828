#include "orvel/config/origin_pattern.h"

#include <optional>

#include "orvel/base/address.h"
#include "orvel/base/ascii.h"

namespace orvel::config {
namespace {

bool name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Finds the first of `stops` not escaped by a backslash.
size_t find_unescaped(std::string_view s, std::string_view stops, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (stops.find(s[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

}  // namespace

ov::Result<ComponentPattern> ComponentPattern::compile(std::string_view text, bool lower_case) {
  ComponentPattern p;
  p.m_text = std::string(text);
  p.m_literals.emplace_back();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) return ov::fail("URL pattern ends in a backslash: " + p.m_text);
      p.m_literals.back() += text[++i];
    } else if (c == '*') {
      if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '+' || text[i + 1] == '*'))
        return ov::fail("URL pattern modifiers are not supported: " + p.m_text);
      p.m_literals.emplace_back();
    } else if (c == ':' && i + 1 < text.size() && name_start(text[i + 1])) {
      return ov::fail("URL pattern named groups are not supported: " + p.m_text);
    } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '?' || c == '+') {
      return ov::fail("URL pattern groups and modifiers are not supported: " + p.m_text);
    } else {
      p.m_literals.back() += c;
    }
  }
  if (lower_case)
    for (std::string& l : p.m_literals) base::lower_ascii(l);
  return p;
}

bool ComponentPattern::matches(std::string_view value) const {
  if (m_literals.empty()) return false;  // never compiled
  if (m_literals.size() == 1) return value == m_literals[0];
  // Prefix and suffix are fixed; the literals between go greedily left to right.
  const std::string& first = m_literals.front();
  const std::string& last = m_literals.back();
  if (value.size() < first.size() + last.size()) return false;
  if (!value.starts_with(first) || !value.ends_with(last)) return false;
  std::string_view middle = value.substr(first.size(), value.size() - first.size() - last.size());
  for (size_t i = 1; i + 1 < m_literals.size(); ++i) {
    size_t at = middle.find(m_literals[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + m_literals[i].size());
  }
  return true;
}

ov::Result<OriginPattern> OriginPattern::compile(std::string_view text) {
  OriginPattern p;
  p.m_text = std::string(text);
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return ov::fail("URL pattern has a blank or control character");
  }

  // "*?" is the standard's optional-wildcard modifier, not a query; not supported.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '*' && (text[i + 1] == '?' || text[i + 1] == '+'))
      return ov::fail("URL pattern modifiers are not supported: " + p.m_text);
  }

  std::array<std::optional<std::string>, kComponents> parts;
  size_t colon = find_unescaped(text, ":/?#");
  if (colon == std::string_view::npos || text[colon] != ':' || colon == 0 || text.substr(colon + 1, 2) != "//")
    return ov::fail("URL pattern must begin with scheme://host: " + p.m_text);
  parts[Protocol] = std::string(text.substr(0, colon));

  std::string_view rest = text.substr(colon + 3);
  size_t authority_end = find_unescaped(rest, "/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  size_t at = find_unescaped(authority, "@");
  if (at != std::string_view::npos) {
    if (find_unescaped(authority, "@", at + 1) != std::string_view::npos)
      return ov::fail("URL pattern has more than one @: " + p.m_text);
    std::string_view userinfo = authority.substr(0, at);
    size_t pw = find_unescaped(userinfo, ":");
    parts[Username] = std::string(userinfo.substr(0, pw));
    if (pw != std::string_view::npos) parts[Password] = std::string(userinfo.substr(pw + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::optional<std::string_view> port;
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return ov::fail("URL pattern has an unclosed [: " + p.m_text);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return ov::fail("URL pattern has text after ]: " + p.m_text);
      port = host.substr(close + 2);
    }
    host = host.substr(0, close + 1);
  } else if (size_t pc = find_unescaped(host, ":"); pc != std::string_view::npos) {
    // ":name" is a named group in the standard, not a port.
    if (pc + 1 < host.size() && name_start(host[pc + 1]))
      return ov::fail("URL pattern named groups are not supported: " + p.m_text);
    port = host.substr(pc + 1);
    host = host.substr(0, pc);
  }
  if (host.empty()) return ov::fail("URL pattern has no host: " + p.m_text);
  parts[Hostname] = std::string(host);
  // The constructor string gives a host: an unnamed port is the default port only.
  parts[Port] = port ? std::string(*port) : std::string();

  size_t q = find_unescaped(rest, "?#");
  if (!rest.empty() && rest[0] == '/') parts[Pathname] = std::string(rest.substr(0, q));
  if (q != std::string_view::npos) {
    std::string_view after = rest.substr(q);
    size_t h = after[0] == '?' ? find_unescaped(after, "#") : 0;
    if (after[0] == '?') parts[Search] = std::string(after.substr(1, h == std::string_view::npos ? h : h - 1));
    if (h != std::string_view::npos) parts[Hash] = std::string(after.substr(h + 1));
  }

  // The access table's defaults: any path, query and fragment unless one is named.
  if (!parts[Pathname] || parts[Pathname]->empty() || *parts[Pathname] == "/") parts[Pathname] = "*";
  if (!parts[Search] || parts[Search]->empty()) parts[Search] = "*";
  if (!parts[Hash] || parts[Hash]->empty()) parts[Hash] = "*";
  for (auto& part : parts)
    if (!part) part = "*";

  std::string protocol = *parts[Protocol];
  base::lower_ascii(protocol);
  if (base::is_special_scheme(protocol) && parts[Port] == std::to_string(base::default_port(protocol)))
    parts[Port] = "";

  for (size_t i = 0; i < kComponents; ++i) {
    bool lower = i == Protocol || i == Hostname;
    OV_TRY(component, ComponentPattern::compile(*parts[i], lower));
    p.m_components[i] = std::move(component);
  }
  return p;
}

bool OriginPattern::matches(const PageAddress& a) const {
  return m_components[Protocol].matches(a.protocol) && m_components[Username].matches(a.username) &&
         m_components[Password].matches(a.password) && m_components[Hostname].matches(a.hostname) &&
         m_components[Port].matches(a.port) && m_components[Pathname].matches(a.pathname) &&
         m_components[Search].matches(a.search) && m_components[Hash].matches(a.hash);
}

bool OriginPattern::matches_url(std::string_view url) const {
  auto address = parse_page_address(url);
  return address && matches(*address);
}

}  // namespace orvel::config
