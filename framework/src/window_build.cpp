// Building a window: its webview with the bridge and init scripts, the toplevel with the
// wanted attributes, the registry entry, then the first page.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app_core.h"
#include "orvel/base/glib_owners.h"
#include "window_geometry.h"

namespace ov {
namespace {

using orvel::base::GObjectPtr;
using orvel::base::GOwner;

std::string page_address(const std::string& url) {
  // An absolute address stays as it is; anything else names an embedded file.
  if (url.find("://") != std::string::npos) return url;
  std::string path = url;
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  return std::string(kAssetScheme) + "://" + kAssetHost + path;
}

void apply_icon(AppCore* core, GtkWindow* window) {
  const auto& ctx = core->context();
  int size = ctx.window_icon_size;
  if (size <= 0 || ctx.window_icon_rgba.size() < static_cast<size_t>(size) * size * 4) return;
  const GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(ctx.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              size, size, size * 4, nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

void add_document_start_script(WebKitUserContentManager* ucm, const char* source,
                               ScriptFrames frames = ScriptFrames::All) {
  const GOwner<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
      source,
      frames == ScriptFrames::All ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(ucm, script.get());
}

// The webview: the page bridge first in every frame, then the window's own script.
WebKitWebView* make_webview(WebKitWebContext* context, const std::string& bridge, const WindowSpec& wanted) {
  // The webview takes its own reference to the content manager.
  const GObjectPtr<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
  add_document_start_script(ucm.get(), bridge.c_str());
  if (!wanted.init_script.empty())
    add_document_start_script(ucm.get(), wanted.init_script.c_str(), wanted.init_script_frames);
  auto* webview = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("OV_DEVTOOLS") != nullptr);
  // Nothing is trusted until a page of our own commits (window_events.cpp).
  set_own_page_trust(webview, PageTrust::Foreign);
  return webview;
}

// The toplevel with the wanted title, sizes and chrome.
GtkWidget* make_toplevel(const WindowSpec& wanted) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), wanted.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(wanted.width), static_cast<int>(wanted.height));
  if (wanted.min_width || wanted.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(wanted.min_width.value_or(0));
    hints.min_height = static_cast<int>(wanted.min_height.value_or(0));
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), wanted.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), wanted.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window), wanted.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), wanted.skip_taskbar);
  if (wanted.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (wanted.maximized) gtk_window_maximize(GTK_WINDOW(window));
  return window;
}

// The colour behind the page, in the webview and the window alike.
void apply_background(GtkWidget* window, WebKitWebView* webview, const Rgba& colour) {
  GdkRGBA rgba{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
  webkit_web_view_set_background_color(webview, &rgba);
  const GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const orvel::base::GText rule(g_strdup_printf("window { background-color: rgba(%d,%d,%d,%f); }", colour.r, colour.g,
                                                colour.b, colour.a / 255.0));
  gtk_css_provider_load_from_data(css.get(), rule.get(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

bool is_own_page_address(const char* uri) {
  static const std::string own = std::string(kAssetScheme) + "://" + kAssetHost + "/";
  return uri && std::string_view(uri).starts_with(own);
}

// What only the application's own page may do: read and write the clipboard from script
// without a gesture, and keep its timers running at full rate while its window is hidden
// (a hidden terminal still has to take in its shells' output). Other pages get WebKit's
// defaults. The settings belong to the whole webview, frames included.
void set_own_page_trust(WebKitWebView* webview, PageTrust trust) {
  const gboolean own = trust == PageTrust::Own;
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  if (webkit_settings_get_javascript_can_access_clipboard(settings) != own)
    webkit_settings_set_javascript_can_access_clipboard(settings, own);
  static WebKitFeature* hidden_throttling = [] {
    WebKitFeature* found = nullptr;
    const GOwner<WebKitFeatureList, webkit_feature_list_unref> all(webkit_settings_get_all_features());
    for (gsize i = 0; all && i < webkit_feature_list_get_length(all.get()); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(all.get(), i);
      if (std::string_view(webkit_feature_get_identifier(feature)) == "HiddenPageDOMTimerThrottling")
        found = webkit_feature_ref(feature);
    }
    return found;
  }();
  if (hidden_throttling) {
    gboolean throttled = own ? FALSE : webkit_feature_get_default_value(hidden_throttling);
    if (webkit_settings_get_feature_enabled(settings, hidden_throttling) != throttled)
      webkit_settings_set_feature_enabled(settings, hidden_throttling, throttled);
  }
}

Result<Window> AppCore::build_window(WindowSpec wanted) {
  if (!AppHandle::on_main_thread()) {
    auto self = shared_from_this();
    return on_main_and_wait<Window>(
        this, [self, wanted = std::move(wanted)]() mutable { return self->build_window(std::move(wanted)); });
  }
  if (wanted.label.empty()) return fail("a window needs a label");
  if (m_windows.count(wanted.label)) return fail("a window with the label `" + wanted.label + "` already exists");

  WebKitWebView* webview = make_webview(m_web_context, m_bridge.script(), wanted);
  GtkWidget* window = make_toplevel(wanted);
  apply_icon(this, GTK_WINDOW(window));
  if (wanted.background) apply_background(window, webview, *wanted.background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  gtk_widget_show(GTK_WIDGET(webview));

  auto e = std::make_unique<WindowEntry>();
  e->label = wanted.label;
  e->window = window;
  e->webview = webview;
  e->id = m_next_window_id++;
  WindowEntry* raw = e.get();
  m_windows.emplace(wanted.label, std::move(e));
  {
    std::lock_guard lock(m_labels_mutex);
    m_labels.push_back(wanted.label);
  }
  connect_window_signals(this, raw);
  connect_script_dialogs(webview);

  webkit_web_view_load_uri(webview, page_address(wanted.url).c_str());
  if (wanted.visible) {
    gtk_widget_show(window);
    if (wanted.centered) center_on_monitor(GTK_WINDOW(window));
  } else {
    // Realised but unmapped, so the page loads behind the scenes.
    gtk_widget_realize(window);
  }
  return Window(shared_from_this(), wanted.label);
}

}  // namespace ov
