#include "app_core.h"
#include "window_geometry.h"

namespace ov {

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
        if (WindowEntry* e = core->entry(label)) ignore(op(e), "the caller was answered when it was posted");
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

bool maximized_or_fullscreen(WindowEntry* e) {
  GdkWindow* window = gtk_widget_get_window(e->window);
  return window && (gdk_window_get_state(window) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN));
}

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
    auto size = whole_size(width, height);
    if (!size) return fail("invalid window size");
    gtk_window_resize(gw(e), size->width, size->height);
    e->size_once_restored.reset();
    e->center_once_restored = false;
    if (maximized_or_fullscreen(e)) e->size_once_restored = size;
    return {};
  });
}
Status Window::center() const {
  return window_op(m_core, m_label, [](WindowEntry* e) -> Status {
    center_on_monitor(gw(e));
    return {};
  });
}
Status Window::center_for_size(double width, double height) const {
  return window_op(m_core, m_label, [width, height](WindowEntry* e) -> Status {
    auto size = whole_size(width, height);
    if (!size) return fail("invalid window size");
    center_on_monitor(gw(e), size);
    if (e->size_once_restored) e->center_once_restored = true;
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
  return window_query<bool>(m_core, m_label,
                            [](WindowEntry* e) -> Result<bool> { return gtk_widget_get_visible(e->window) != 0; });
}
Result<bool> Window::is_focused() const {
  return window_query<bool>(m_core, m_label,
                            [](WindowEntry* e) -> Result<bool> { return gtk_window_is_active(gw(e)) != 0; });
}
Result<bool> Window::is_maximized() const {
  return window_query<bool>(m_core, m_label,
                            [](WindowEntry* e) -> Result<bool> { return gtk_window_is_maximized(gw(e)) != 0; });
}
Result<std::string> Window::title() const {
  return window_query<std::string>(m_core, m_label, [](WindowEntry* e) -> Result<std::string> {
    const char* t = gtk_window_get_title(gw(e));
    return std::string(t ? t : "");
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

}  // namespace ov
