// Absolute addresses, parsed by GLib's GUri and normalised: lower-case scheme and host,
// IDNA applied to the host, the scheme's default port dropped. Inputs on which URL
// parsers are known to disagree are refused rather than guessed at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvel/base/result.h"

namespace orvel::base {

struct Address {
  std::string scheme;                   // "https"
  bool has_authority = false;           // written with "//", even when its host is empty (file:///x)
  std::optional<std::string> user;      // as written, percent-encoding kept
  std::optional<std::string> password;  // likewise; present for "user:@host"
  std::string host;                     // ASCII; an IPv6 literal in brackets; empty when none
  std::optional<int> port;              // none when absent or the scheme's default
  std::string path;                     // "/" for an empty path of a special scheme
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // The address written back in this normalised form.
  std::string text() const;
};

// Parses an absolute address. Refused: an empty text, blanks, control characters and
// backslashes anywhere, text that is not UTF-8, what GUri rejects, a special scheme
// (http, https, ws, wss, ftp) without "//" and a host, more than one "@" in the authority,
// a percent sign in the host, an IPv6 literal with other characters than hex digits,
// ":" and ".", and a host name with other characters than letters, digits, "-", "_" or
// with an empty label (one trailing "." is kept).
ov::Result<Address> parse_address(std::string_view text);

// The schemes WHATWG parsers treat specially: http, https, ws, wss, ftp, file.
bool is_special_scheme(std::string_view scheme);

// The default port of a special scheme ("https" -> 443), or -1.
int default_port(std::string_view scheme);

}  // namespace orvel::base
