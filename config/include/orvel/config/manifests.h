// The command permission manifests: the shell's own "__app-acl__" and the
// framework's ten, as constant data assembled at start.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ov/result.h"

namespace orvel::config {

inline constexpr std::string_view kAppManifest = "__app-acl__";

struct CommandPermission {
  std::optional<uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scopes;
  std::optional<std::vector<nlohmann::json>> denied_scopes;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // in declaration order
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, CommandPermission> permissions;  // byte order of the identifier
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifest name -> manifest, in byte order of the name.
using ManifestTable = std::map<std::string, PermissionManifest>;

// The commands the shell declares for its pages, in byte order.
std::span<const std::string_view> app_command_names();

// The app module's query of the framework's own version.
inline constexpr std::string_view kFrameworkVersionCommand = "framework_version";

// "allow-" / "deny-" + the command name with every "_" written as "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

ManifestTable build_manifest_table();

// A reference to a permission or set from outside its manifest: "core:window:default"
// is manifest "core:window", identifier "default"; a bare identifier is the shell's own.
struct PermissionRef {
  std::string manifest;
  std::string identifier;
};
PermissionRef split_permission_ref(std::string_view ref);

// Command keys that granted permissions reach, expanding sets: the
// shell's commands by name, the framework's as "plugin:<module>|<command>".
struct Expansion {
  std::vector<std::string> allowed;  // in order of first reach, no duplicates
  std::vector<std::string> denied;
};
// Fails, naming the reference, when a reference names nothing.
ov::Result<Expansion> expand_permissions(const ManifestTable& table, std::span<const std::string> refs);

// The command key of `command` in the manifest named `manifest`.
std::string command_key(std::string_view manifest, std::string_view command);

}  // namespace orvel::config
