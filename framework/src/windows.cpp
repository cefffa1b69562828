#include <gdk-pixbuf/gdk-pixbuf.h>

#include <future>

#include "app_core.h"

namespace ov {
namespace {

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
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(ctx.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size,
                                               size, size * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

void center_on_monitor(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window))) monitor = gdk_display_get_monitor_at_window(display, gw);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  gtk_window_get_size(window, &w, &h);
  gtk_window_move(window, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

}  // namespace

Result<Window> AppCore::build_window(WindowSpec wanted) {
  if (!AppHandle::on_main_thread()) {
    auto self = shared_from_this();
    return on_main_and_wait<Window>(this, [self, wanted = std::move(wanted)]() mutable { return self->build_window(std::move(wanted)); });
  }
  if (wanted.label.empty()) return fail("a window needs a label");
  if (m_windows.count(wanted.label)) return fail("a window with the label `" + wanted.label + "` already exists");

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, bridge);
  webkit_user_script_unref(bridge);
  if (!wanted.init_script.empty()) {
    WebKitUserScript* init = webkit_user_script_new(wanted.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, init);
    webkit_user_script_unref(init);
  }

  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context,
                                               "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("OV_DEVTOOLS") != nullptr);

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
  apply_icon(this, GTK_WINDOW(window));
  if (wanted.background) {
    GdkRGBA rgba{wanted.background->r / 255.0, wanted.background->g / 255.0, wanted.background->b / 255.0,
                 wanted.background->a / 255.0};
    webkit_web_view_set_background_color(webview, &rgba);
    GtkCssProvider* css = gtk_css_provider_new();
    gchar* rule = g_strdup_printf("window { background-color: rgba(%d,%d,%d,%f); }", wanted.background->r,
                                  wanted.background->g, wanted.background->b, wanted.background->a / 255.0);
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_free(rule);
    g_object_unref(css);
  }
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

// Window operations. From the main thread they act at once; from elsewhere they go to
// the main loop in call order.
namespace {

Status window_op(const std::shared_ptr<AppCore>& core, const std::string& label,
                 std::function<Status(WindowEntry*)> op) {
  if (!core) return fail("no application");
  if (AppHandle::on_main_thread()) {
    WindowEntry* e = core->entry(label);
    if (!e) return fail("window `" + label + "` not found");
    return op(e);
  }
  if (!core->post([core, label, op = std::move(op)] {
        if (WindowEntry* e = core->entry(label)) (void)op(e);
      }))
    return fail("the event loop did not take the request");
  return {};
}

template <class T>
Result<T> window_query(const std::shared_ptr<AppCore>& core, const std::string& label,
                       std::function<Result<T>(WindowEntry*)> query) {
  if (!core) return fail("no application");
  return on_main_and_wait<T>(core.get(), [core, label, query = std::move(query)]() -> Result<T> {
    WindowEntry* e = core->entry(label);
    if (!e) return fail("window `" + label + "` not found");
    return query(e);
  });
}

GtkWindow* gw(WindowEntry* e) { return GTK_WINDOW(e->window); }

}  // namespace

bool Window::exists() const { return m_core && m_core->window_exists(m_label); }

Status Window::show() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_widget_show(e->window);
    return {};
  });
}
Status Window::hide() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_widget_hide(e->window);
    return {};
  });
}
Status Window::set_focus() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_window_present_with_time(gw(e), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(e->webview));
    return {};
  });
}
Status Window::close() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_window_close(gw(e));
    return {};
  });
}
Status Window::set_fullscreen(bool on) const {
  return window_op(m_core, m_label, [on](WindowEntry* e) -> Status {
    on ? gtk_window_fullscreen(gw(e)) : gtk_window_unfullscreen(gw(e));
    return {};
  });
}
Status Window::set_decorations(bool on) const {
  return window_op(m_core, m_label, [on](WindowEntry* e) -> Status {
    gtk_window_set_decorated(gw(e), on);
    return {};
  });
}
Status Window::set_always_on_top(bool on) const {
  return window_op(m_core, m_label, [on](WindowEntry* e) -> Status {
    gtk_window_set_keep_above(gw(e), on);
    return {};
  });
}
Status Window::maximize() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_window_maximize(gw(e));
    return {};
  });
}
Status Window::unmaximize() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_window_unmaximize(gw(e));
    return {};
  });
}
Status Window::minimize() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    gtk_window_iconify(gw(e));
    return {};
  });
}
Status Window::set_size(double width, double height) const {
  return window_op(m_core, m_label, [width, height](WindowEntry* e) -> Status {
    if (!(width >= 1) || !(height >= 1)) return fail("invalid window size");
    gtk_window_resize(gw(e), static_cast<int>(width), static_cast<int>(height));
    return {};
  });
}
Status Window::center() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    center_on_monitor(gw(e));
    return {};
  });
}

Result<std::string> Window::current_url() const {
  return window_query<std::string>(m_core, m_label, [](WindowEntry* e) -> Result<std::string> {
    const char* uri = webkit_web_view_get_uri(e->webview);
    if (!uri) return fail("the webview has no address yet");
    return std::string(uri);
  });
}
Result<bool> Window::is_visible() const {
  return window_query<bool>(m_core, m_label, [](WindowEntry* e) -> Result<bool> { return gtk_widget_get_visible(e->window) != 0; });
}
Result<bool> Window::is_focused() const {
  return window_query<bool>(m_core, m_label, [](WindowEntry* e) -> Result<bool> { return gtk_window_is_active(gw(e)) != 0; });
}
Result<bool> Window::is_maximized() const {
  return window_query<bool>(m_core, m_label, [](WindowEntry* e) -> Result<bool> { return gtk_window_is_maximized(gw(e)) != 0; });
}
Result<std::string> Window::title() const {
  return window_query<std::string>(m_core, m_label, [](WindowEntry* e) -> Result<std::string> {
    const char* t = gtk_window_get_title(gw(e));
    return std::string(t ? t : "");
  });
}

Status Window::clear_browsing_data(std::function<void()> then) const {
  auto core = m_core;
  return window_op(m_core, m_label, [core, then = std::move(then)](WindowEntry*) -> Status {
    auto* done = new std::function<void()>(then);
    webkit_website_data_manager_clear(
        core->data_manager(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* fn = static_cast<std::function<void()>*>(data);
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), res, nullptr);
          if (*fn) (*fn)();
          delete fn;
        },
        done);
    return {};
  });
}

Status Window::navigate(const std::string& url) const {
  return window_op(m_core, m_label, [url](WindowEntry* e) -> Status {
    webkit_web_view_load_uri(e->webview, url.c_str());
    return {};
  });
}

Status Window::on_event(std::function<void(const WindowEvent&)> listener) const {
  return window_op(m_core, m_label, [listener = std::move(listener)](WindowEntry* e) -> Status {
    e->listeners.push_back(listener);
    return {};
  });
}

// GTK signals: window events for listeners, and the registry kept in step with the windows.
namespace {

struct SignalData {
  std::weak_ptr<AppCore> core;
  std::string label;
};

void dispatch_event(SignalData* d, WindowEventKind kind) {
  auto core = d->core.lock();
  if (!core) return;
  WindowEntry* e = core->entry(d->label);
  if (!e) return;
  WindowEvent ev{kind};
  auto listeners = e->listeners;  // a listener may add another
  for (auto& l : listeners) l(ev);
}

}  // namespace

void connect_window_signals(AppCore* core, WindowEntry* entry) {
  auto make = [&] { return new SignalData{core->weak_from_this(), entry->label}; };
  auto destroy_data = [](gpointer data, GClosure*) { delete static_cast<SignalData*>(data); };
  g_signal_connect_data(entry->window, "focus-in-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                          dispatch_event(static_cast<SignalData*>(data), WindowEventKind::Focused);
                          return FALSE;
                        }),
                        make(), destroy_data, GConnectFlags(0));
  g_signal_connect_data(entry->window, "focus-out-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                          dispatch_event(static_cast<SignalData*>(data), WindowEventKind::Unfocused);
                          return FALSE;
                        }),
                        make(), destroy_data, GConnectFlags(0));
  g_signal_connect_data(entry->window, "delete-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                          dispatch_event(static_cast<SignalData*>(data), WindowEventKind::CloseRequested);
                          return FALSE;
                        }),
                        make(), destroy_data, GConnectFlags(0));
  g_signal_connect_data(entry->window, "destroy",
                        G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* d = static_cast<SignalData*>(data);
                          dispatch_event(d, WindowEventKind::Destroyed);
                          if (auto core = d->core.lock()) core->forget_window(d->label);
                        }),
                        make(), destroy_data, GConnectFlags(0));
  g_signal_connect_data(entry->webview, "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                          if (ev != WEBKIT_LOAD_COMMITTED) return;
                          auto* d = static_cast<SignalData*>(data);
                          if (auto core = d->core.lock())
                            if (WindowEntry* e = core->entry(d->label)) e->page_listeners.clear();
                        }),
                        make(), destroy_data, GConnectFlags(0));
}

}  // namespace ov

namespace ov {

Result<nlohmann::json> Window::evaluate(const std::string& body) const {
  if (AppHandle::on_main_thread()) return fail("evaluate waits for the page; call it from another thread");
  auto promise = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto future = promise->get_future();
  auto core = m_core;
  std::string label = m_label;
  std::string wrapped = "return (async () => {" + body + "\n})().then((v) => JSON.stringify(v === undefined ? null : v));";
  if (!core->post([core, label, wrapped, promise] {
        WindowEntry* e = core->entry(label);
        if (!e) {
          promise->set_value(fail("window `" + label + "` not found"));
          return;
        }
        auto* holder = new std::shared_ptr<std::promise<Result<nlohmann::json>>>(promise);
        webkit_web_view_call_async_javascript_function(
            e->webview, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
              auto* p = static_cast<std::shared_ptr<std::promise<Result<nlohmann::json>>>*>(data);
              GError* error = nullptr;
              JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
              if (!value) {
                (*p)->set_value(fail(error ? error->message : "script failed"));
                if (error) g_error_free(error);
              } else {
                gchar* text = jsc_value_to_string(value);
                auto parsed = nlohmann::json::parse(text ? text : "null", nullptr, false);
                g_free(text);
                g_object_unref(value);
                if (parsed.is_discarded()) (*p)->set_value(fail("the script's value is not JSON"));
                else (*p)->set_value(std::move(parsed));
              }
              delete p;
            },
            holder);
      }))
    return fail("the event loop did not take the request");
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return fail("the page did not answer");
  return future.get();
}

}  // namespace ov
