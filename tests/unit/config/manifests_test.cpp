// The permission manifests.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "orvel/config/access_table.h"
#include "orvel/config/manifests.h"

namespace orvel::config {
namespace {

const ManifestTable& manifests() {
  static const ManifestTable t = build_manifest_table();
  return t;
}

TEST(Manifests, ElevenInByteOrderOwnFirst) {
  std::vector<std::string> names;
  for (const auto& [name, m] : manifests()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview", "core:window"}));
}

TEST(Manifests, OwnManifestHasAnAllowAndADenyPerCommandInByteOrder) {
  const PermissionManifest& own = manifests().at("__app-acl__");
  EXPECT_FALSE(own.default_set.has_value());
  EXPECT_TRUE(own.permission_sets.empty());
  EXPECT_FALSE(own.global_scope_schema.has_value());
  auto names = app_command_names();
  ASSERT_EQ(own.permissions.size(), 2 * names.size());

  std::vector<std::string> ids;
  for (const auto& [id, p] : own.permissions) ids.push_back(id);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Every allow- first, then every deny-, each in the order of the command names.
  const size_t n = names.size();
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(ids[i], allow_identifier(names[i]));
    EXPECT_EQ(ids[n + i], deny_identifier(names[i]));
  }
  EXPECT_EQ(ids.front(), "allow-fm-copy");
  EXPECT_EQ(ids[n - 1], "allow-ulvo-set-options");
  EXPECT_EQ(ids.back(), "deny-ulvo-set-options");
}

TEST(Manifests, PrefixSortsFirstAndNamesAreWhole) {
  const auto& perms = manifests().at("__app-acl__").permissions;
  auto forget = perms.find("allow-orvel-signin-forget");
  auto here = perms.find("allow-orvel-signin-forget-here");
  ASSERT_NE(forget, perms.end());
  ASSERT_NE(here, perms.end());
  EXPECT_EQ(std::next(forget), here);
  EXPECT_EQ(forget->second.allowed_commands, std::vector<std::string>{"orvel_signin_forget"});
  EXPECT_EQ(here->second.allowed_commands, std::vector<std::string>{"orvel_signin_forget_here"});
  EXPECT_EQ(perms.at("deny-orvel-signin-forget-here").denied_commands,
            std::vector<std::string>{"orvel_signin_forget_here"});
}

TEST(Manifests, DashesNotUnderscores) {
  const auto& perms = manifests().at("__app-acl__").permissions;
  ASSERT_TRUE(perms.count("allow-fm-new-file"));
  EXPECT_EQ(perms.at("allow-fm-new-file").allowed_commands, std::vector<std::string>{"fm_new_file"});
  for (const auto& [name, m] : manifests())
    for (const auto& [id, p] : m.permissions) EXPECT_EQ(id.find('_'), std::string::npos) << id;
}

TEST(Manifests, EveryPermissionNamesOneCommandAndNothingElse) {
  for (const auto& [name, m] : manifests()) {
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      EXPECT_FALSE(p.version || p.description || p.allowed_scopes || p.denied_scopes || p.platforms) << id;
      EXPECT_EQ(p.allowed_commands.size() + p.denied_commands.size(), 1u) << id;
      if (id.starts_with("allow-"))
        EXPECT_EQ(p.allowed_commands.size(), 1u) << id;
      else
        EXPECT_EQ(p.denied_commands.size(), 1u) << id;
    }
    EXPECT_TRUE(m.permission_sets.empty()) << name;
    EXPECT_FALSE(m.global_scope_schema.has_value()) << name;
    if (m.default_set) {
      EXPECT_EQ(m.default_set->identifier, "default");
      EXPECT_EQ(m.default_set->description, "");
      for (const std::string& ref : m.default_set->permissions)
        EXPECT_FALSE(ref.starts_with("deny-")) << name << " " << ref;
    }
  }
}

TEST(Manifests, FrameworkShape) {
  // Permissions (two a command) and default-set sizes of the framework's manifests.
  const std::vector<std::tuple<std::string, size_t, size_t>> shape = {
      {"core:app", 30, 8},   {"core:event", 8, 4},    {"core:image", 10, 5},
      {"core:menu", 44, 22}, {"core:path", 16, 8},    {"core:resources", 2, 1},
      {"core:tray", 24, 12}, {"core:webview", 36, 4}, {"core:window", 156, 28}};
  for (const auto& [name, permissions, defaults] : shape) {
    const PermissionManifest& m = manifests().at(name);
    EXPECT_EQ(m.permissions.size(), permissions) << name;
    ASSERT_TRUE(m.default_set.has_value()) << name;
    EXPECT_EQ(m.default_set->permissions.size(), defaults) << name;
    for (const std::string& ref : m.default_set->permissions) EXPECT_TRUE(m.permissions.count(ref)) << ref;
  }
  const PermissionManifest& core = manifests().at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(Manifests, CoreDefaultExpandsToTheTablesFrameworkKeys) {
  const std::vector<std::string> refs = {"core:default"};
  auto e = expand_permissions(manifests(), refs);
  ASSERT_TRUE(e.has_value()) << e.error();
  EXPECT_TRUE(e->denied.empty());

  auto table = AccessTable::resolve(app_capability(), manifests());
  ASSERT_TRUE(table.has_value()) << table.error();
  std::set<std::string> framework_keys;
  for (const auto& [key, entries] : table->allowed())
    if (key.starts_with("plugin:")) framework_keys.insert(key);
  EXPECT_EQ(std::set<std::string>(e->allowed.begin(), e->allowed.end()), framework_keys);
}

TEST(Manifests, OwnAllowPermissionsExpandToTheTablesOwnKeys) {
  auto table = AccessTable::resolve(app_capability(), manifests());
  ASSERT_TRUE(table.has_value());
  for (std::string_view name : app_command_names()) EXPECT_TRUE(table->allowed().count(std::string(name))) << name;
  EXPECT_TRUE(table->allowed().count("ulvo_devtools"));
}

TEST(Manifests, References) {
  EXPECT_EQ(split_permission_ref("core:window:default").manifest, "core:window");
  EXPECT_EQ(split_permission_ref("core:window:default").identifier, "default");
  EXPECT_EQ(split_permission_ref("allow-pty-spawn").manifest, "__app-acl__");
  EXPECT_EQ(command_key("__app-acl__", "pty_spawn"), "pty_spawn");
  EXPECT_EQ(command_key("core:window", "is_decorated"), "plugin:window|is_decorated");
  const std::vector<std::string> bad = {"__app-acl__:default"};
  EXPECT_FALSE(expand_permissions(manifests(), bad).has_value());
}

}  // namespace
}  // namespace orvel::config
