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
  g_signal_connect_data(entry->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* d = static_cast<SignalData*>(data);
                          dispatch_event(d, WindowEventKind::Destroyed);
                          if (auto core = d->core.lock()) core->forget_window(d->label);
                        }),
                        make(), destroy_data, GConnectFlags(0));
  g_signal_connect_data(entry->window, "window-state-event",
                        G_CALLBACK(+[](GtkWidget* widget, GdkEventWindowState* ev, gpointer data) -> gboolean {
                          auto* d = static_cast<SignalData*>(data);
                          auto core = d->core.lock();
                          WindowEntry* e = core ? core->entry(d->label) : nullptr;
                          if (!e || !e->size_once_restored) return FALSE;
                          if (ev->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
                            return FALSE;
                          const InnerSize size = *e->size_once_restored;
                          e->size_once_restored.reset();
                          gtk_window_resize(GTK_WINDOW(widget), size.width, size.height);
                          if (std::exchange(e->center_once_restored, false))
                            center_on_monitor(GTK_WINDOW(widget), size);
                          return FALSE;
                        }),
                        make(), destroy_data, GConnectFlags(0));
  // The trust of a page is decided per load: taken away when a load starts, given back
  // when the page that commits is one of our own.
  g_signal_connect_data(
      entry->webview, "load-changed", G_CALLBACK(+[](WebKitWebView* webview, WebKitLoadEvent ev, gpointer data) {
        if (ev == WEBKIT_LOAD_STARTED) set_own_page_trust(webview, PageTrust::Foreign);
        if (ev != WEBKIT_LOAD_COMMITTED) return;
        set_own_page_trust(webview,
                           is_own_page_address(webkit_web_view_get_uri(webview)) ? PageTrust::Own : PageTrust::Foreign);
        auto* d = static_cast<SignalData*>(data);
        if (auto core = d->core.lock())
          if (WindowEntry* e = core->entry(d->label)) e->page_listeners.clear();
      }),
      make(), destroy_data, GConnectFlags(0));
  // A frame of anything but our own pages, inside one of our pages, would share the
  // webview's trust: the trust goes for the rest of that page's life. The decision
  // itself is left to WebKit.
  g_signal_connect(entry->webview, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView* webview, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
                     if (!request || !is_own_page_address(webkit_uri_request_get_uri(request)))
                       set_own_page_trust(webview, PageTrust::Foreign);
                     return FALSE;
                   }),
                   nullptr);
}

}  // namespace ov
