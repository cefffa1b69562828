/*
 * Supplies the built-in configuration and the package identity, whose version is parsed from text.
 * The parser peels a version from the right: build metadata, then pre-release, then the three
 * numbers, and each part is checked as it is cut off. The first broken rule ends the parse with an
 * error that names the part.
 */
#include "orvel/config/identity.h"

#include <charconv>

namespace orvel::config {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // Empty text is not a number, so "1..3" fails as a version.
  return !s.empty();
}

ov::Result<uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (!all_digits(part)) return ov::fail(std::string(what) + " is not a decimal number");
  // "0" passes and "01" does not.
  if (part.size() > 1 && part[0] == '0') return ov::fail(std::string(what) + " has a leading zero");
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The digits were checked above, so what fails here is a value beyond 64 bits, such as
  // 18446744073709551616.
  if (ec != std::errc() || end != part.data() + part.size()) return ov::fail(std::string(what) + " is out of range");
  return value;
}

// Dot-separated identifiers; pre-release numbers may not have leading zeros.
ov::Result<std::vector<std::string>> parse_identifiers(std::string_view part, bool pre_release) {
  std::vector<std::string> out;
  std::string_view what = pre_release ? "pre-release" : "build metadata";
  while (true) {
    size_t dot = part.find('.');
    std::string_view id = part.substr(0, dot);
    // Catches an empty part as well as leading, trailing and doubled dots: "rc.", ".1" and "a..b"
    // all fail.
    if (id.empty()) return ov::fail(std::string(what) + " has an empty identifier");
    for (char c : id)
      if (!is_identifier_char(c)) return ov::fail(std::string(what) + " has an invalid character");
    // "rc.1" passes and "rc.01" fails, while "rc.01a" passes because it is not all digits. Build
    // metadata may hold "01".
    if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0')
      return ov::fail("pre-release number has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    part.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

ov::Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view rest = text;
  std::string_view build;
  // The "+" is cut off before the search for "-", because build metadata may contain dashes:
  // "1.0.0+a-b" has no pre-release.
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    OV_TRY(ids, parse_identifiers(build, false));
    v.build_metadata = std::move(ids);
  }
  // Only the first dash separates; later ones belong to the identifier, so "1.0.0-x-y" gives the
  // pre-release "x-y".
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    OV_TRY(ids, parse_identifiers(rest.substr(dash + 1), true));
    v.pre_release = std::move(ids);
    rest = rest.substr(0, dash);
  }
  size_t d1 = rest.find('.');
  // A missing first dot carries over into `d2`, so the next check covers too few dots and too
  // many.
  size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos || rest.find('.', d2 + 1) != std::string_view::npos)
    return ov::fail("version must be MAJOR.MINOR.PATCH");
  OV_TRY(major, parse_number(rest.substr(0, d1), "major version"));
  // For "1.20.3", d1 is 1 and d2 is 4, so this takes two characters from index 2: "20".
  OV_TRY(minor, parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor version"));
  OV_TRY(patch, parse_number(rest.substr(d2 + 1), "patch version"));
  v.major = major;
  v.minor = minor;
  v.patch = patch;
  return v;
}

BuiltinConfig builtin_config() {
  BuiltinConfig c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = std::string(kIdentifier);
  c.frontend_dist = ORVEL_FRONTEND_DIST;
  c.icons = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  return c;
}

ov::Result<PackageIdentity> package_identity() {
  PackageIdentity p;
  p.name = std::string(kProductName);
  // A second copy of the text, released once parsed.
  const std::string version_text(kVersion);
  OV_TRY(version, parse_semantic_version(version_text));
  p.version = std::move(version);
  return p;
}

}  // namespace orvel::config
