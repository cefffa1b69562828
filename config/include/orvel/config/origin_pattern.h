// Remote page origins of the access table: URL patterns read in the URL Pattern
// standard's constructor-string form.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/config/page_address.h"
#include "ov/result.h"

namespace orvel::config {

// One component of a URL pattern: fixed text and "*" wildcards (each matches any run of
// characters, the empty run included). Named groups, regular-expression groups, "{}"
// groups and modifiers are not supported: compiling them fails rather than guessing.
class ComponentPattern {
 public:
  static ov::Result<ComponentPattern> compile(std::string_view text, bool lower_case);
  bool matches(std::string_view value) const;
  const std::string& text() const { return m_text; }  // as compiled, after defaults

 private:
  std::string m_text;
  std::vector<std::string> m_literals;  // between the wildcards: size = wildcards + 1
};

class OriginPattern {
 public:
  enum Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
  static constexpr size_t kComponents = 8;

  // "https://app.orvel.example", "https://*.orvel.example". A component the text does
  // not give is "*", except the port, which after a host means the default port only;
  // an absent, empty or "/" path and an absent or empty query or fragment become "*".
  static ov::Result<OriginPattern> compile(std::string_view text);

  bool matches(const PageAddress& address) const;
  // Parses `url` first; an address that does not parse never matches.
  bool matches_url(std::string_view url) const;

  const std::string& text() const { return m_text; }
  const ComponentPattern& component(Component c) const { return m_components[c]; }

 private:
  std::string m_text;
  std::array<ComponentPattern, kComponents> m_components;
};

}  // namespace orvel::config
