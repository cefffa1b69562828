#include <utility>

#include "app_core.h"

namespace ov {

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

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  dispatch_event(static_cast<SignalData*>(data), WindowEventKind::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  dispatch_event(static_cast<SignalData*>(data), WindowEventKind::Unfocused);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  dispatch_event(static_cast<SignalData*>(data), WindowEventKind::CloseRequested);
  return FALSE;
}

// The listeners hear of the window's end before its entry leaves the registry.
void on_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  dispatch_event(d, WindowEventKind::Destroyed);
  if (auto core = d->core.lock()) core->forget_window(d->label);
}

// A size asked for while maximized or fullscreen is applied once the window is restored.
gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* ev, gpointer data) {
  auto* d = static_cast<SignalData*>(data);
  auto core = d->core.lock();
  WindowEntry* e = core ? core->entry(d->label) : nullptr;
  if (!e || !e->size_once_restored) return FALSE;
  if (ev->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  const InnerSize size = *e->size_once_restored;
  e->size_once_restored.reset();
  gtk_window_resize(GTK_WINDOW(widget), size.width, size.height);
  if (std::exchange(e->center_once_restored, false)) center_on_monitor(GTK_WINDOW(widget), size);
  return FALSE;
}

// The trust of a page is decided per load: taken away when a load starts, given back
// when the page that commits is one of our own.
void on_load_changed(WebKitWebView* webview, WebKitLoadEvent ev, gpointer data) {
  if (ev == WEBKIT_LOAD_STARTED) set_own_page_trust(webview, PageTrust::Foreign);
  if (ev != WEBKIT_LOAD_COMMITTED) return;
  set_own_page_trust(webview,
                     is_own_page_address(webkit_web_view_get_uri(webview)) ? PageTrust::Own : PageTrust::Foreign);
  auto* d = static_cast<SignalData*>(data);
  if (auto core = d->core.lock())
    if (WindowEntry* e = core->entry(d->label)) e->page_listeners.clear();
}

// A frame of anything but our own pages, inside one of our pages, would share the
// webview's trust: the trust goes for the rest of that page's life. The decision
// itself is left to WebKit.
gboolean on_decide_policy(WebKitWebView* webview, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  if (!request || !is_own_page_address(webkit_uri_request_get_uri(request)))
    set_own_page_trust(webview, PageTrust::Foreign);
  return FALSE;
}

void free_signal_data(gpointer data, GClosure*) { delete static_cast<SignalData*>(data); }

// Each handler gets its own copy of the window's label and a weak hold on the core.
void connect_to_window(AppCore* core, gpointer instance, const char* signal, GCallback handler,
                       const std::string& label) {
  g_signal_connect_data(instance, signal, handler, new SignalData{core->weak_from_this(), label}, free_signal_data,
                        GConnectFlags(0));
}

}  // namespace

void connect_window_signals(AppCore* core, WindowEntry* entry) {
  connect_to_window(core, entry->window, "focus-in-event", G_CALLBACK(on_focus_in), entry->label);
  connect_to_window(core, entry->window, "focus-out-event", G_CALLBACK(on_focus_out), entry->label);
  connect_to_window(core, entry->window, "delete-event", G_CALLBACK(on_delete), entry->label);
  connect_to_window(core, entry->window, "destroy", G_CALLBACK(on_destroy), entry->label);
  connect_to_window(core, entry->window, "window-state-event", G_CALLBACK(on_window_state), entry->label);
  connect_to_window(core, entry->webview, "load-changed", G_CALLBACK(on_load_changed), entry->label);
  g_signal_connect(entry->webview, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace ov
