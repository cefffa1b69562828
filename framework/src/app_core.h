// The application's shared core. Owned by AppHandle copies; GTK and WebKit objects in it
// are touched on the main thread only.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ov/app.h"
#include "ov/application.h"
#include "ov/context.h"
#include "window_geometry.h"

namespace ov {

struct WindowEntry {
  std::string label;
  GtkWidget* window = nullptr;  // GtkWindow
  WebKitWebView* webview = nullptr;
  uint64_t id = 0;
  std::vector<std::function<void(const WindowEvent&)>> listeners;
  // A size asked for while the window was maximised or full screen: the window manager
  // puts back the size from before when it leaves that state, so the size is asked for
  // again once it has (and the window centred for it, when that was asked too).
  std::optional<InnerSize> size_once_restored;
  bool center_once_restored = false;
  // Event listeners of the current document: event name -> page handler ids.
  std::multimap<std::string, uint64_t> page_listeners;
};

// One event's delivery, shared by the webviews it goes to.
struct EventDelivery {
  int pending = 0;
  std::function<void()> delivered;
  void done() {
    if (--pending == 0 && delivered) delivered();
  }
};

struct PendingEvent {
  uint64_t window_id;
  std::string ids;                           // the page's handler ids, as a JSON array
  std::shared_ptr<const std::string> event;  // {"event":…,"payload":…}, shared by the webviews
  std::shared_ptr<EventDelivery> delivery;
  size_t size() const { return ids.size() + event->size() + 3; }  // written as [ids,event]
};

// What marks a page call as made by the page bridge: a secret of this run that only the
// bridge's own closure holds, sent as a parameter of each call's Content-Type (which keeps
// the call a simple request). The bridge sends its arguments as text or bytes. A body that
// a page builds itself from a Blob or a File cannot be read here at all (the engine ends
// the process when asked for it), so the body of a call without the mark is never read.
class BridgeKey {
 public:
  static Result<BridgeKey> make();
  // The bridge script, with the key written in.
  const std::string& script() const { return m_script; }
  // Whether a call's Content-Type is the bridge's.
  bool marks(std::string_view content_type) const;
  const std::string& content_type() const { return m_content_type; }

 private:
  std::string m_content_type;
  std::string m_script;
};

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(AppSetup setup, BridgeKey bridge);

  const AppContext& context() const { return m_setup.context; }
  const BridgeKey& bridge() const { return m_bridge; }
  InvokeHandler handler() const { return m_setup.handler; }

  // Main loop.
  bool post(std::function<void()> fn);
  void quit(int code);
  int exit_code() const { return m_exit_code.load(); }
  bool running() const { return m_running.load(); }
  void set_running(bool on) { m_running.store(on); }

  // State.
  void manage(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> state(std::type_index type);

  // Windows (registry reads are allowed from any thread; entries are used on the main thread).
  Result<Window> build_window(WindowSpec wanted);
  bool window_exists(const std::string& label);
  WindowEntry* entry(const std::string& label);            // main thread
  WindowEntry* entry_for_webview(WebKitWebView* webview);  // main thread
  std::vector<WindowEntry*> entries();                     // main thread
  void forget_window(const std::string& label);            // main thread

  // Events.
  void emit(const std::string* only_label, std::string name, nlohmann::json payload, std::function<void()> delivered);
  void emit_json(const std::string* only_label, std::string name, std::string payload_json,
                 std::function<void()> delivered);
  // The same with the event already written as its JSON text, {"event", "payload"}.
  void emit_text(const std::string* only_label, std::string name, std::string event_text,
                 std::function<void()> delivered);

  WebKitWebContext* web_context() const { return m_web_context; }
  WebKitWebsiteDataManager* data_manager() const { return m_data_manager; }
  void init_engine();
  Status run_setup(AppHandle handle);
  bool quitting() const { return m_quitting.load(); }

  AppHandle handle() { return AppHandle(shared_from_this()); }

 private:
  static gboolean drain_queue(gpointer self);

  AppSetup m_setup;
  BridgeKey m_bridge;
  std::mutex m_queue_mutex;
  std::deque<std::function<void()>> m_queue;
  bool m_drain_scheduled = false;
  std::atomic<int> m_exit_code{0};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_quitting{false};

  std::mutex m_state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;

  std::mutex m_labels_mutex;
  std::vector<std::string> m_labels;                              // labels of existing windows
  std::map<std::string, std::unique_ptr<WindowEntry>> m_windows;  // main thread
  uint64_t m_next_window_id = 1;

  // Events waiting for this turn's script call (main thread).
  void flush_events();
  std::vector<PendingEvent> m_pending_events;
  bool m_flush_scheduled = false;

  WebKitWebContext* m_web_context = nullptr;
  WebKitWebsiteDataManager* m_data_manager = nullptr;
};

// Runs `fn` on the main thread and waits for its result; at once when already there.
template <class T>
Result<T> on_main_and_wait(AppCore* core, std::function<Result<T>()> fn);

// Serving the two private schemes.
void register_schemes(AppCore* core);
// Built-in command sets ("plugin:<module>|<command>"); answers the call itself.
void run_builtin_command(AppCore* core, CommandCall call, const std::string& module, const std::string& command);
// Window events from GTK.
void connect_window_signals(AppCore* core, WindowEntry* entry);
// A page's alert, confirm and prompt as dialogs titled like the page's window.
void connect_script_dialogs(WebKitWebView* webview);

// Whether an address is a page of the application's own (the embedded files).
bool is_own_page_address(const char* uri);
enum class PageTrust { Own, Foreign };
// Gives a webview what only the application's own pages may have, or takes it away.
void set_own_page_trust(WebKitWebView* webview, PageTrust trust);

}  // namespace ov

#include "main_wait.h"
