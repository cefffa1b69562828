// The access table: its shape and the admitted and refused cases.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "orvel/build_settings.h"
#include "orvel/config/access_table.h"
#include "orvel/config/manifests.h"

namespace orvel::config {
namespace {

using ov::PageOrigin;

const AccessTable& table() {
  static const AccessTable t = [] {
    auto r = AccessTable::resolve(app_capability(), build_manifest_table());
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return std::move(*r);
  }();
  return t;
}

std::string app(std::string_view rest = "/") {
  return "https://" + std::string(settings::kAppHost) + std::string(rest);
}
std::string on_domain(std::string_view prefix, std::string_view rest = "/") {
  return "https://" + std::string(prefix) + settings::kMakerDomain + std::string(rest);
}

PageOrigin local() { return {PageOrigin::Kind::Local, "orvel://localhost/index.html"}; }
PageOrigin remote(std::string url) { return {PageOrigin::Kind::Remote, std::move(url)}; }

// The application's own commands that pages may call, in byte order.
const std::set<std::string> kOwnCommands = {
    "fm_copy",
    "fm_list",
    "fm_mkdir",
    "fm_move",
    "fm_new_file",
    "fm_open",
    "fm_preview",
    "fm_props",
    "fm_rename",
    "fm_roots",
    "fm_search",
    "fm_trash",
    "orvel_app_ready",
    "orvel_gate_open",
    "orvel_gate_show",
    "orvel_open_app_window",
    "orvel_open_window",
    "orvel_rd_info",
    "orvel_rd_new_password",
    "orvel_rd_set_password",
    "orvel_rd_start",
    "orvel_signin_forget",
    "orvel_signin_forget_here",
    "orvel_signin_mint",
    "orvel_signin_share",
    "orvel_signin_state",
    "orvel_tarnik_begin",
    "orvel_tarnik_cancel",
    "orvel_tarnik_chunk",
    "orvel_tarnik_install",
    "orvel_tarnik_installed",
    "orvel_tarnik_launch",
    "orvel_update_begin",
    "orvel_update_chunk",
    "orvel_update_install",
    "orvel_window_ctl",
    "pty_kill",
    "pty_resize",
    "pty_shells",
    "pty_spawn",
    "pty_write",
    "sysmon_app_windows",
    "sysmon_gpus",
    "sysmon_kill",
    "sysmon_priority",
    "sysmon_processes",
    "sysmon_run",
    "sysmon_services",
    "sysmon_startup",
    "sysmon_snapshot",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "ulvo_devtools",
    "ulvo_private_window",
    "ulvo_set_options",
};

TEST(AccessTableShape, OwnKeysAreExactlyTheListedOnes) {
  std::set<std::string> own;
  for (const auto& [key, entries] : table().allowed())
    if (!key.starts_with("plugin:")) own.insert(key);
  EXPECT_EQ(own, kOwnCommands);
  EXPECT_TRUE(table().denied().empty());
  EXPECT_TRUE(table().command_scopes().empty());
  EXPECT_TRUE(table().global_scopes().empty());
}

// Every key of the table, own and framework alike, is admitted from the same windows and
// origins and refused from the same others.
TEST(AccessTableShape, EveryKeyAdmitsTheSameCalls) {
  struct Call {
    std::string window;
    PageOrigin origin;
    bool admitted;
  };
  const std::vector<Call> calls = {
      {"main", local(), true},
      {"main", remote(app("/app/terminal")), true},
      {"main", remote("https://" + std::string(settings::kSecondHost) + "/"), true},
      {"main", remote(on_domain("x.")), true},
      {"orvel-battle-1", remote(app()), true},
      {"private-1", local(), true},
      {"splash", local(), false},
      {"orvel-game", remote(app()), false},
      {"main", remote("https://example.com/"), false},
      {"main", remote("http://" + std::string(settings::kAppHost) + "/"), false},
  };
  for (const auto& [key, entries] : table().allowed()) {
    for (const Call& c : calls)
      EXPECT_EQ(table().admits({key, c.window, c.window, c.origin}), c.admitted)
          << key << " from " << c.window << " at " << c.origin.url;
  }
}

TEST(AccessTableShape, KeysAreInByteOrder) {
  std::string previous;
  for (const auto& [key, entries] : table().allowed()) {
    EXPECT_LT(previous, key);
    previous = key;
  }
}

// The framework keys the table admits, module by module.
TEST(AccessTableShape, FrameworkKeysAreExactlyTheListedOnes) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> modules = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", std::string(kFrameworkVersionCommand)}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  std::set<std::string> expected;
  for (const auto& [module, commands] : modules)
    for (const auto& c : commands) expected.insert("plugin:" + module + "|" + c);
  std::set<std::string> actual;
  for (const auto& [key, entries] : table().allowed())
    if (key.starts_with("plugin:")) actual.insert(key);
  EXPECT_EQ(actual, expected);
}

struct Case {
  const char* name;
  std::string key;
  std::string window;
  PageOrigin origin;
  bool admitted;
};

class AccessCheck : public testing::TestWithParam<Case> {};

TEST_P(AccessCheck, AdmitsOrRefuses) {
  const Case& c = GetParam();
  auto r = table().check_access(c.key, c.window, c.window, c.origin);
  if (c.admitted) {
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(r->empty());
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Command " + c.key + " not allowed by ACL");
  }
  EXPECT_EQ(table().admits({c.key, c.window, c.window, c.origin}), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    PageCalls, AccessCheck,
    testing::Values(
        // The embedded front end in "main".
        Case{"local_pty_spawn", "pty_spawn", "main", local(), true},
        Case{"local_is_decorated", "plugin:window|is_decorated", "main", local(), true},
        Case{"local_event_listen", "plugin:event|listen", "main", local(), true},
        Case{"local_set_size", "plugin:window|set_size", "main", local(), false},
        Case{"local_create", "plugin:window|create", "main", local(), false},
        Case{"local_webview_create", "plugin:webview|create_webview_window", "main", local(), false},
        Case{"local_unknown_key", "no_such_command", "main", local(), false},
        Case{"local_devtools_admitted", "ulvo_devtools", "main", local(), true},
        Case{"local_set_options_admitted", "ulvo_set_options", "main", local(), true},
        Case{"local_tray_admitted", "plugin:tray|new", "main", local(), true},
        // Keys are whole and exact.
        Case{"key_case", "PTY_SPAWN", "main", local(), false}, Case{"key_prefix", "pty_spa", "main", local(), false},
        Case{"key_plugin_form_of_own", "plugin:__app-acl__|pty_spawn", "main", local(), false},
        // "splash" calls nothing.
        Case{"splash_local", "pty_spawn", "splash", local(), false},
        Case{"splash_app_ready", "orvel_app_ready", "splash", local(), false},
        Case{"splash_remote", "pty_spawn", "splash", remote(app()), false},
        // Panel window labels, on the app host.
        Case{"orvel_game", "pty_spawn", "orvel-game", remote(app("/app/x")), false},
        Case{"battle_x", "pty_spawn", "orvel-battle-x", remote(app("/app/x")), true},
        Case{"battle_alone", "pty_spawn", "orvel-battle-", remote(app("/app/x")), true},
        Case{"battle_long", "tts_speak", "orvel-battle-a-b-c", remote(app()), true},
        Case{"battle_capital", "pty_spawn", "Orvel-battle-x", remote(app()), false},
        Case{"battle_no_dash", "pty_spawn", "orvel-battle", remote(app()), false},
        Case{"private_x", "pty_spawn", "private-1", remote(app()), true},
        Case{"private_alone", "pty_spawn", "private-", remote(app()), true},
        Case{"private_capital", "pty_spawn", "Private-1", remote(app()), false},
        Case{"main_suffix", "pty_spawn", "mainx", local(), false},
        Case{"main_capital", "pty_spawn", "Main", local(), false},
        Case{"main_prefix", "pty_spawn", "xmain", local(), false}, Case{"empty_label", "pty_spawn", "", local(), false},
        // Remote pages in "main".
        Case{"app_host", "pty_spawn", "main", remote(app("/app/terminal?standalone=1#top")), true},
        Case{"app_host_bare", "pty_spawn", "main", remote(app("")), true},
        Case{"app_host_default_port", "pty_spawn", "main", remote(app(":443/x")), true},
        Case{"app_host_upper_case", "pty_spawn", "main", remote("HTTPS://" + std::string(settings::kAppHost) + "/"),
             true},
        Case{"app_host_http", "pty_spawn", "main", remote("http://" + std::string(settings::kAppHost) + "/"), false},
        Case{"app_host_port", "pty_spawn", "main", remote(app(":8443/")), false},
        Case{"app_host_user", "pty_spawn", "main", remote("https://user:pw@" + std::string(settings::kAppHost) + "/"),
             true},
        Case{"second_host", "plugin:window|title", "main",
             remote("https://" + std::string(settings::kSecondHost) + "/a"), true},
        Case{"sub_domain", "pty_spawn", "main", remote(on_domain("x.")), true},
        Case{"sub_sub_domain", "pty_spawn", "main", remote(on_domain("a.b.")), true},
        Case{"maker_domain_itself", "pty_spawn", "main", remote(on_domain("")), false},
        Case{"evil_suffix", "pty_spawn", "main", remote(on_domain("evil")), false},
        Case{"maker_domain_as_sub", "pty_spawn", "main",
             remote("https://" + std::string(settings::kMakerDomain) + ".evil.example/"), false},
        Case{"other_site", "pty_spawn", "main", remote("https://example.com/"), false},
        Case{"other_site_user_trick", "pty_spawn", "main",
             remote("https://" + std::string(settings::kAppHost) + "@example.com/"), false},
        Case{"double_at", "pty_spawn", "main", remote("https://a@example.com@" + std::string(settings::kAppHost) + "/"),
             false},
        Case{"backslash", "pty_spawn", "main", remote("https://example.com\\@" + std::string(settings::kAppHost) + "/"),
             false},
        Case{"blank", "pty_spawn", "main", remote(" " + app()), false},
        Case{"tab", "pty_spawn", "main", remote(app("/\t")), false},
        Case{"no_slashes", "pty_spawn", "main", remote("https:" + std::string(settings::kAppHost)), false},
        Case{"three_slashes", "pty_spawn", "main", remote("https:///" + std::string(settings::kAppHost)), false},
        Case{"empty_label_host", "pty_spawn", "main", remote(on_domain(".")), false},
        Case{"percent_host", "pty_spawn", "main", remote("https://app%2E" + std::string(settings::kMakerDomain) + "/"),
             false},
        Case{"not_a_url", "pty_spawn", "main", remote("nonsense"), false},
        Case{"empty_url", "pty_spawn", "main", remote(""), false},
        // A local page is only the local context; a remote address naming the local
        // scheme is not local.
        Case{"remote_local_scheme", "pty_spawn", "main", remote("orvel://localhost/index.html"), false},
        Case{"local_kind_any_url", "pty_spawn", "main", PageOrigin{PageOrigin::Kind::Local, "https://example.com/"},
             true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AccessCheck, KeptEntriesAreTheMatchingOnes) {
  // The app host matches its own pattern and the maker's domain pattern, not the second host's.
  auto r = table().check_access("pty_spawn", "main", "main", remote(app()));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0]->context.origin->text(), "https://" + std::string(settings::kAppHost));
  EXPECT_EQ((*r)[1]->context.origin->text(), "https://*." + std::string(settings::kMakerDomain));

  auto l = table().check_access("pty_spawn", "main", "main", local());
  ASSERT_TRUE(l.has_value());
  ASSERT_EQ(l->size(), 1u);
  EXPECT_EQ((*l)[0]->context.kind, AccessContext::Kind::Local);
}

TEST(AccessCheck, WebviewLabelAloneDoesNotAdmit) {
  // No webview patterns: only the window label counts.
  EXPECT_FALSE(table().check_access("pty_spawn", "splash", "main", local()).has_value());
  EXPECT_TRUE(table().check_access("pty_spawn", "main", "splash", local()).has_value());
}

TEST(Capability, GrantsTheOwnAllowPermissionsAndTheCoreDefault) {
  Capability c = app_capability();
  EXPECT_EQ(c.identifier, "app-capability");
  EXPECT_TRUE(c.local);
  // One allow permission per own command, then the framework's default set.
  std::vector<std::string> expected;
  for (const std::string& command : kOwnCommands) expected.push_back(allow_identifier(command));
  expected.push_back("core:default");
  EXPECT_EQ(c.permissions, expected);
}

TEST(Capability, UnknownReferenceFailsToResolve) {
  Capability c = app_capability();
  c.permissions.push_back("core:window:allow-no-such-thing");
  auto r = AccessTable::resolve(c, build_manifest_table());
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("allow-no-such-thing"), std::string::npos);
}

TEST(Capability, DeniedPermissionRefusesEvenWhenAllowed) {
  Capability c = app_capability();
  c.permissions.push_back("deny-pty-spawn");
  auto t = AccessTable::resolve(c, build_manifest_table());
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->denied().size(), 1u);
  auto r = t->check_access("pty_spawn", "main", "main", local());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Command pty_spawn not allowed by ACL");
  EXPECT_TRUE(t->check_access("pty_write", "main", "main", local()).has_value());
}

}  // namespace
}  // namespace orvel::config
