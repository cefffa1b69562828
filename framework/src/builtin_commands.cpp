// The framework's own command sets. The event set is complete; of the others the
// read-only queries that GTK answers directly are here, and every other command of a
// registered set answers "Command <name> not found".
#include <algorithm>
#include <filesystem>

#include "app_core.h"
#include "ov/args.h"

namespace ov {
namespace {

using nlohmann::json;

// Listeners live in the window's page_listeners, keyed by event name; AppCore::emit_text reads the
// same table to choose which pages get an event. A missing or mistyped argument returns its error
// through OV_TRY before the table is touched.
Result<json> event_command(AppCore* core, CommandCall& call, const std::string& command) {
  if (command == "listen") {
    OV_TRY(event, args::text(call, "event"));
    OV_TRY(handler, args::u64_named(call, "listen", "handler"));
    WindowEntry* e = core->entry(call.window_label());
    if (!e) return fail("current webview is not a webview window");
    e->page_listeners.emplace(event, handler);
    // The page's handler number doubles as the listener's id: listen with handler 7 answers 7, and
    // unlisten then looks for eventId 7.
    return json(handler);
  }
  if (command == "unlisten") {
    OV_TRY(event, args::text(call, "event"));
    OV_TRY(id, args::u64_named(call, "unlisten", "eventId"));
    // Unlistening is forgiving: a window that is gone or an id that is not listed still answers
    // null.
    if (WindowEntry* e = core->entry(call.window_label())) {
      auto [first, last] = e->page_listeners.equal_range(event);
      for (auto it = first; it != last; ++it)
        if (it->second == id) {
          // The erase invalidates the iterator, so the loop has to end here. It also means one
          // call removes one entry, even if the same id is listed twice under the event.
          e->page_listeners.erase(it);
          break;
        }
    }
    return json(nullptr);
  }
  if (command == "emit" || command == "emit_to") {
    OV_TRY(event, args::text(call, "event"));
    // The application's own events reach pages only from the application: a page that
    // sent one could write into another page's view of them.
    const auto& own = core->context().shell_events;
    if (std::find(own.begin(), own.end(), event) != own.end())
      return fail("Command " + call.name() + " not allowed by ACL");
    // Without a payload the event carries null, so the page's event object has its payload key
    // either way.
    json payload = call.args() && call.args()->contains("payload") ? (*call.args())["payload"] : json(nullptr);
    if (command == "emit") {
      // A null label reaches every window that listens for the event, the sender's included. The
      // reply does not wait for the page handlers.
      core->emit(nullptr, event, payload, {});
      return json(nullptr);
    }
    const json* a = call.args();
    std::string target;
    // The target is a plain label, "main", or an object holding one, {"label": "main"}. Any other
    // shape leaves the string empty and is refused below as if the key were missing.
    if (a && a->contains("target")) {
      const json& t = (*a)["target"];
      if (t.is_string())
        target = t.get<std::string>();
      else if (t.is_object() && t.contains("label") && t["label"].is_string())
        target = t["label"].get<std::string>();
    }
    if (target.empty()) return fail("command emit_to missing required key target");
    // A label that no window has is not an error: emit_text skips every window and the page still
    // gets null.
    core->emit(&target, event, payload, {});
    return json(nullptr);
  }
  return fail("Command " + command + " not found");
}

// Answers from the context and constants alone, so it needs no window and reads no arguments.
Result<json> app_command(AppCore* core, CommandCall&, const std::string& command) {
  const auto& ctx = core->context();
  if (command == "name") return json(ctx.product_name);
  if (command == "version") return json(ctx.version);
  if (command == "identifier") return json(ctx.identifier);
  if (command == "framework_version") return json("1.0.0");
  if (command == "supports_multiple_windows") return json(true);
  if (command == "bundle_type") return json(nullptr);
  return fail("Command " + command + " not found");
}

// Calls GTK directly, so it must run on the main thread, where the engine delivers page calls.
Result<json> window_command(AppCore* core, CommandCall& call, const std::string& command) {
  std::string label = call.window_label();
  // A page may ask about another window by its label. A label that is not a string is ignored and
  // the calling window is used.
  if (const json* a = call.args(); a && a->contains("label") && (*a)["label"].is_string())
    label = (*a)["label"].get<std::string>();
  WindowEntry* e = core->entry(label);
  // Answered before the null check on the entry, so the list comes back even when the label names
  // no window.
  if (command == "get_all_windows") {
    json out = json::array();
    for (WindowEntry* w : core->entries()) out.push_back(w->label);
    return out;
  }
  if (!e) return fail("window not found");
  GtkWindow* w = GTK_WINDOW(e->window);
  GdkWindow* gdkw = gtk_widget_get_window(e->window);
  // A widget has no GdkWindow until it is realized. The state is then 0, and the minimized,
  // fullscreen and always-on-top queries answer false.
  GdkWindowState st = gdkw ? gdk_window_get_state(gdkw) : GdkWindowState(0);
  if (command == "is_decorated") return json(gtk_window_get_decorated(w) != 0);
  if (command == "is_visible") return json(gtk_widget_get_visible(e->window) != 0);
  if (command == "is_focused") return json(gtk_window_is_active(w) != 0);
  if (command == "is_maximized") return json(gtk_window_is_maximized(w) != 0);
  if (command == "is_minimized") return json((st & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (command == "is_fullscreen") return json((st & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (command == "is_resizable") return json(gtk_window_get_resizable(w) != 0);
  if (command == "is_always_on_top") return json((st & GDK_WINDOW_STATE_ABOVE) != 0);
  if (command == "is_closable") return json(gtk_window_get_deletable(w) != 0);
  if (command == "is_enabled") return json(gtk_widget_get_sensitive(e->window) != 0);
  if (command == "is_maximizable" || command == "is_minimizable") return json(gtk_window_get_resizable(w) != 0);
  if (command == "title") return json(std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""));
  if (command == "scale_factor") return json(gtk_widget_get_scale_factor(e->window));
  if (command == "inner_size" || command == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // GTK measures in logical pixels and the page gets device pixels: 800 by 600 at scale 2 is
    // reported as 1600 by 1200.
    int scale = gtk_widget_get_scale_factor(e->window);
    return json{{"height", height * scale}, {"width", width * scale}};
  }
  if (command == "inner_position" || command == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    int scale = gtk_widget_get_scale_factor(e->window);
    return json{{"x", x * scale}, {"y", y * scale}};
  }
  if (command == "theme") {
    gboolean dark = FALSE;
    // This setting belongs to the whole process, so each window gives the same answer.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  }
  if (command == "internal_toggle_maximize") {
    // The window manager applies the change later, so is_maximized asked right after may still
    // give the old state.
    gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
    return json(nullptr);
  }
  return fail("Command " + command + " not found");
}

Result<json> webview_command(AppCore* core, CommandCall& call, const std::string& command) {
  if (command == "get_all_webviews") {
    json out = json::array();
    // nlohmann reads a list of pairs that start with strings as an object, so an element is
    // {"label": "main", "windowLabel": "main"}. A window and its webview share one label.
    for (WindowEntry* w : core->entries()) out.push_back({{"label", w->label}, {"windowLabel", w->label}});
    return out;
  }
  WindowEntry* e = core->entry(call.window_label());
  if (!e) return fail("webview not found");
  if (command == "webview_size") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(e->webview), &a);
    return json{{"height", a.height}, {"width", a.width}};
  }
  if (command == "webview_position") return json{{"x", 0}, {"y", 0}};
  return fail("Command " + command + " not found");
}

// Works on the text of the paths alone: the disk is not read, and links are not followed.
Result<json> path_command(CommandCall& call, const std::string& command) {
  namespace fs = std::filesystem;
  if (command == "join") {
    OV_TRY(parts, args::text_list(call, "paths"));
    fs::path p;
    // An absolute part discards what came before it: "/a", "b" gives "/a/b", but "/a", "/c" gives
    // "/c".
    for (const auto& part : parts) p /= part;
    return json(p.string());
  }
  if (command == "basename" || command == "dirname" || command == "extname" || command == "is_absolute" ||
      command == "normalize") {
    OV_TRY(path, args::text(call, "path"));
    if (path.find('\0') != std::string::npos) return fail("file name contained an unexpected NUL byte");
    fs::path p(path);
    if (command == "basename") return json(p.filename().string());
    if (command == "dirname") return json(p.parent_path().string());
    if (command == "extname") {
      auto ext = p.extension().string();
      // The extension comes with its dot, which is cut off below: "a.tar.gz" gives "gz". A name
      // such as ".profile" counts as having none.
      if (ext.empty()) return fail("Couldn't get the extension of the file");
      return json(ext.substr(1));
    }
    if (command == "is_absolute") return json(p.is_absolute());
    // Dots are folded by text: "/a/./b/../c" becomes "/a/c".
    return json(p.lexically_normal().string());
  }
  return fail("Command " + command + " not found");
}

}  // namespace

// Takes the two halves of the key that route_call split: "plugin:window|title" arrives as "window"
// and "title". The call is owned here and answered once, at the end, whichever set ran.
void run_builtin_command(AppCore* core, CommandCall call, const std::string& module, const std::string& command) {
  // Stays as the answer for the registered sets below that have no commands here.
  Result<json> result = fail("Command " + command + " not found");
  if (module == "event")
    result = event_command(core, call, command);
  else if (module == "app")
    result = app_command(core, call, command);
  else if (module == "window")
    result = window_command(core, call, command);
  else if (module == "webview")
    result = webview_command(core, call, command);
  else if (module == "path")
    result = path_command(call, command);
  else if (module == "image" || module == "menu" || module == "resources" || module == "channels") {
    // Registered sets whose commands this shell never calls.
  } else {
    result = fail("plugin " + module + " not found");
  }
  call.reply(result);
}

}  // namespace ov
