// The application's built-in identity and configuration: fixed values,
// compiled in; nothing here reads a file or the environment.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/result.h"

namespace orvel::config {

inline constexpr std::string_view kProductName = "Orvel-terminal";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.orvel.desktop.terminal";
inline constexpr std::string_view kAuthors = "Orvel";
// 37 bytes in UTF-8; the dash is U+2014.
inline constexpr std::string_view kDescription = "Orvel desktop standalone \u2014 terminal";
inline constexpr std::string_view kPackageName = "orvel_terminal";

// A semantic version: MAJOR.MINOR.PATCH[-PRE][+BUILD], identifiers split at ".".
struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build_metadata;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses the semantic-version text; the error names what is wrong.
ov::Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageIdentity {
  std::string name;  // a copy of the product name
  SemanticVersion version;
  std::string_view authors = kAuthors;
  std::string_view description = kDescription;
  std::string_view package_name = kPackageName;
};

// How page messages reach the framework: straight to command handling.
enum class IpcPattern { Brownfield };

// The settings the running program depends on; packaging settings for other systems
// are left out.
struct BuiltinConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;  // not set

  // Application.
  std::vector<std::string> windows;  // none: every window is made by code
  bool with_global_api = true;
  bool gtk_application_id = false;  // the identifier is not passed to GTK
  bool macos_private_api = false;
  bool tray_icon = false;

  // Security.
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol = false;
  std::vector<std::string> asset_scope_allow;
  std::vector<std::string> asset_scope_deny;
  IpcPattern ipc_pattern = IpcPattern::Brownfield;
  std::vector<std::string> capabilities;  // none named: every capability applies
  std::map<std::string, std::string> response_headers;

  // Build and bundle.
  std::string frontend_dist;       // the build machine's front-end folder
  std::vector<std::string> icons;  // five file names, in order

  std::map<std::string, std::string> plugin_settings;  // empty
};

BuiltinConfig builtin_config();
// Fails only when the built-in version text is not a semantic version.
ov::Result<PackageIdentity> package_identity();

}  // namespace orvel::config
