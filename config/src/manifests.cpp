#include "orvel/config/manifests.h"

#include <array>
#include <set>

namespace orvel::config {
namespace {

using namespace std::string_view_literals;

constexpr std::array kAppCommands = {
    "fm_copy"sv,
    "fm_list"sv,
    "fm_mkdir"sv,
    "fm_move"sv,
    "fm_new_file"sv,
    "fm_open"sv,
    "fm_preview"sv,
    "fm_props"sv,
    "fm_rename"sv,
    "fm_roots"sv,
    "fm_search"sv,
    "fm_trash"sv,
    "orvel_app_ready"sv,
    "orvel_gate_open"sv,
    "orvel_gate_show"sv,
    "orvel_open_app_window"sv,
    "orvel_open_window"sv,
    "orvel_rd_info"sv,
    "orvel_rd_new_password"sv,
    "orvel_rd_set_password"sv,
    "orvel_rd_start"sv,
    "orvel_signin_forget"sv,
    "orvel_signin_forget_here"sv,
    "orvel_signin_mint"sv,
    "orvel_signin_share"sv,
    "orvel_signin_state"sv,
    "orvel_tarnik_begin"sv,
    "orvel_tarnik_cancel"sv,
    "orvel_tarnik_chunk"sv,
    "orvel_tarnik_install"sv,
    "orvel_tarnik_installed"sv,
    "orvel_tarnik_launch"sv,
    "orvel_update_begin"sv,
    "orvel_update_chunk"sv,
    "orvel_update_install"sv,
    "orvel_window_ctl"sv,
    "pty_kill"sv,
    "pty_resize"sv,
    "pty_shells"sv,
    "pty_spawn"sv,
    "pty_write"sv,
    "sysmon_app_windows"sv,
    "sysmon_gpus"sv,
    "sysmon_kill"sv,
    "sysmon_priority"sv,
    "sysmon_processes"sv,
    "sysmon_run"sv,
    "sysmon_services"sv,
    "sysmon_snapshot"sv,
    "sysmon_startup"sv,
    "tts_available"sv,
    "tts_speak"sv,
    "tts_stop"sv,
    "ulvo_devtools"sv,
    "ulvo_private_window"sv,
    "ulvo_set_options"sv,
};
static_assert(kAppCommands.size() == 56);

// The framework's modules. Every command of a module has an allow-/deny- pair; the
// default set allows the queries and the two internal toggles only.

constexpr std::array kAppModule = {
    "version"sv,
    "name"sv,
    kFrameworkVersionCommand,
    "identifier"sv,
    "app_show"sv,
    "app_hide"sv,
    "fetch_data_store_identifiers"sv,
    "remove_data_store"sv,
    "default_window_icon"sv,
    "set_app_theme"sv,
    "set_dock_visibility"sv,
    "bundle_type"sv,
    "register_listener"sv,
    "remove_listener"sv,
    "supports_multiple_windows"sv,
};
constexpr std::array kAppDefault = {
    "version"sv,
    "name"sv,
    kFrameworkVersionCommand,
    "identifier"sv,
    "bundle_type"sv,
    "register_listener"sv,
    "remove_listener"sv,
    "supports_multiple_windows"sv,
};

constexpr std::array kEventModule = {"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};

constexpr std::array kImageModule = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};

constexpr std::array kMenuModule = {
    "new"sv,
    "append"sv,
    "prepend"sv,
    "insert"sv,
    "remove"sv,
    "remove_at"sv,
    "items"sv,
    "get"sv,
    "popup"sv,
    "create_default"sv,
    "set_as_app_menu"sv,
    "set_as_window_menu"sv,
    "text"sv,
    "set_text"sv,
    "is_enabled"sv,
    "set_enabled"sv,
    "set_accelerator"sv,
    "set_as_windows_menu_for_nsapp"sv,
    "set_as_help_menu_for_nsapp"sv,
    "is_checked"sv,
    "set_checked"sv,
    "set_icon"sv,
};

constexpr std::array kPathModule = {"resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
                                    "dirname"sv,           "extname"sv, "basename"sv,  "is_absolute"sv};

constexpr std::array kResourcesModule = {"close"sv};

constexpr std::array kTrayModule = {
    "new"sv,
    "get_by_id"sv,
    "remove_by_id"sv,
    "set_icon"sv,
    "set_menu"sv,
    "set_tooltip"sv,
    "set_title"sv,
    "set_visible"sv,
    "set_temp_dir_path"sv,
    "set_icon_as_template"sv,
    "set_icon_with_as_template"sv,
    "set_show_menu_on_left_click"sv,
};

constexpr std::array kWebviewModule = {
    "create_webview"sv,
    "create_webview_window"sv,
    "get_all_webviews"sv,
    "webview_position"sv,
    "webview_size"sv,
    "print"sv,
    "webview_close"sv,
    "set_webview_size"sv,
    "set_webview_position"sv,
    "set_webview_focus"sv,
    "set_webview_auto_resize"sv,
    "set_webview_zoom"sv,
    "webview_hide"sv,
    "webview_show"sv,
    "set_webview_background_color"sv,
    "clear_all_browsing_data"sv,
    "reparent"sv,
    "internal_toggle_devtools"sv,
};
constexpr std::array kWebviewDefault = {"get_all_webviews"sv, "webview_position"sv, "webview_size"sv,
                                        "internal_toggle_devtools"sv};

constexpr std::array kWindowQueries = {
    "get_all_windows"sv,    "scale_factor"sv,
    "inner_position"sv,     "outer_position"sv,
    "inner_size"sv,         "outer_size"sv,
    "is_fullscreen"sv,      "is_minimized"sv,
    "is_maximized"sv,       "is_focused"sv,
    "is_decorated"sv,       "is_resizable"sv,
    "is_maximizable"sv,     "is_minimizable"sv,
    "is_closable"sv,        "is_visible"sv,
    "is_enabled"sv,         "title"sv,
    "current_monitor"sv,    "primary_monitor"sv,
    "monitor_from_point"sv, "available_monitors"sv,
    "cursor_position"sv,    "theme"sv,
    "is_always_on_top"sv,   "activity_name"sv,
    "scene_identifier"sv,   "internal_toggle_maximize"sv,
};
constexpr std::array kWindowChanges = {
    "create"sv,
    "set_resizable"sv,
    "set_enabled"sv,
    "set_maximizable"sv,
    "set_minimizable"sv,
    "set_closable"sv,
    "set_title"sv,
    "maximize"sv,
    "unmaximize"sv,
    "minimize"sv,
    "unminimize"sv,
    "show"sv,
    "hide"sv,
    "close"sv,
    "destroy"sv,
    "set_decorations"sv,
    "set_shadow"sv,
    "set_effects"sv,
    "set_always_on_top"sv,
    "set_always_on_bottom"sv,
    "set_visible_on_all_workspaces"sv,
    "set_content_protected"sv,
    "set_size"sv,
    "set_min_size"sv,
    "set_max_size"sv,
    "set_size_constraints"sv,
    "set_position"sv,
    "set_fullscreen"sv,
    "set_simple_fullscreen"sv,
    "set_focus"sv,
    "set_focusable"sv,
    "set_skip_taskbar"sv,
    "set_cursor_grab"sv,
    "set_cursor_visible"sv,
    "set_cursor_icon"sv,
    "set_cursor_position"sv,
    "set_ignore_cursor_events"sv,
    "start_dragging"sv,
    "start_resize_dragging"sv,
    "set_progress_bar"sv,
    "set_badge_count"sv,
    "set_overlay_icon"sv,
    "set_badge_label"sv,
    "set_icon"sv,
    "set_title_bar_style"sv,
    "set_theme"sv,
    "center"sv,
    "request_user_attention"sv,
    "toggle_maximize"sv,
    "set_background_color"sv,
};

template <size_t A, size_t B>
constexpr std::array<std::string_view, A + B> concat(const std::array<std::string_view, A>& a,
                                                     const std::array<std::string_view, B>& b) {
  std::array<std::string_view, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}
constexpr auto kWindowModule = concat(kWindowQueries, kWindowChanges);
static_assert(kWindowModule.size() == 78);

// One of the framework's command modules: its commands in declaration order and the
// ones its default set allows, in the set's order.
struct FrameworkModule {
  std::string_view name;  // "window" (manifest "core:window", keys "plugin:window|...")
  std::span<const std::string_view> commands;
  std::span<const std::string_view> default_commands;
};

// Modules in the order of the "core" default set.
constexpr std::array<FrameworkModule, 9> kModules = {{
    {"path", kPathModule, kPathModule},
    {"event", kEventModule, kEventModule},
    {"window", kWindowModule, kWindowQueries},
    {"webview", kWebviewModule, kWebviewDefault},
    {"app", kAppModule, kAppDefault},
    {"image", kImageModule, kImageModule},
    {"resources", kResourcesModule, kResourcesModule},
    {"menu", kMenuModule, kMenuModule},
    {"tray", kTrayModule, kTrayModule},
}};

std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

void add_pair(PermissionManifest& m, std::string_view command) {
  CommandPermission allow;
  allow.identifier = allow_identifier(command);
  allow.allowed_commands = {std::string(command)};
  CommandPermission deny;
  deny.identifier = deny_identifier(command);
  deny.denied_commands = {std::string(command)};
  m.permissions.emplace(allow.identifier, std::move(allow));
  m.permissions.emplace(deny.identifier, std::move(deny));
}

std::string manifest_name(std::string_view module) { return "core:" + std::string(module); }

}  // namespace

std::span<const std::string_view> app_command_names() { return kAppCommands; }

std::string allow_identifier(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + dashed(command); }

std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifest) return std::string(command);
  std::string_view module = manifest;
  if (module.starts_with("core:")) module.remove_prefix(5);
  return "plugin:" + std::string(module) + "|" + std::string(command);
}

ManifestTable build_manifest_table() {
  ManifestTable table;

  PermissionManifest app;
  for (std::string_view command : kAppCommands) add_pair(app, command);
  table.emplace(std::string(kAppManifest), std::move(app));

  PermissionManifest core;
  PermissionSet core_default{"default", "", {}};
  for (const FrameworkModule& module : kModules) {
    core_default.permissions.push_back(manifest_name(module.name) + ":default");
    PermissionManifest m;
    for (std::string_view command : module.commands) add_pair(m, command);
    PermissionSet set{"default", "", {}};
    for (std::string_view command : module.default_commands) set.permissions.push_back(allow_identifier(command));
    m.default_set = std::move(set);
    table.emplace(manifest_name(module.name), std::move(m));
  }
  core.default_set = std::move(core_default);
  table.emplace("core", std::move(core));
  return table;
}

PermissionRef split_permission_ref(std::string_view ref) {
  size_t colon = ref.rfind(':');
  if (colon == std::string_view::npos) return {std::string(kAppManifest), std::string(ref)};
  return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

namespace {

struct Expander {
  const ManifestTable& table;
  Expansion out;
  std::set<std::string> seen_allowed, seen_denied;
  int depth = 0;

  ov::Status expand(const std::string& manifest_name, const std::string& identifier) {
    auto m = table.find(manifest_name);
    if (m == table.end()) return ov::fail("unknown permission manifest: " + manifest_name);
    const PermissionManifest& manifest = m->second;
    const PermissionSet* set = nullptr;
    if (identifier == "default" && manifest.default_set) set = &*manifest.default_set;
    if (auto s = manifest.permission_sets.find(identifier); s != manifest.permission_sets.end()) set = &s->second;
    if (set) {
      if (++depth > 16) return ov::fail("permission sets nest too deeply: " + identifier);
      for (const std::string& entry : set->permissions) {
        // A reference with a manifest prefix names another manifest; a bare one, this.
        PermissionRef ref =
            entry.find(':') == std::string::npos ? PermissionRef{manifest_name, entry} : split_permission_ref(entry);
        if (auto st = expand(ref.manifest, ref.identifier); !st) return st;
      }
      --depth;
      return {};
    }
    auto p = manifest.permissions.find(identifier);
    if (p == manifest.permissions.end()) return ov::fail("unknown permission: " + manifest_name + ":" + identifier);
    for (const std::string& c : p->second.allowed_commands) {
      std::string key = command_key(manifest_name, c);
      if (seen_allowed.insert(key).second) out.allowed.push_back(key);
    }
    for (const std::string& c : p->second.denied_commands) {
      std::string key = command_key(manifest_name, c);
      if (seen_denied.insert(key).second) out.denied.push_back(key);
    }
    return {};
  }
};

}  // namespace

ov::Result<Expansion> expand_permissions(const ManifestTable& table, std::span<const std::string> refs) {
  Expander e{table, {}, {}, {}};
  for (const std::string& r : refs) {
    PermissionRef ref = split_permission_ref(r);
    if (auto st = e.expand(ref.manifest, ref.identifier); !st) return ov::fail(st.error());
  }
  return std::move(e.out);
}

}  // namespace orvel::config
