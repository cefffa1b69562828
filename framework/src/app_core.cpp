/*
 * Runs the application's life from engine start to exit code and hosts the task queue that brings
 * work onto the main thread. run_application builds the core, prepares WebKit, runs the setup
 * callback and then enters the GTK loop if there is a window to serve. Closures posted from any
 * thread collect under a mutex and run in batches from a GLib idle callback. AppHandle's methods
 * forward to the core, which also keeps the registered state and the window registry. The loop
 * ends through quit, which forget_window calls when the last window goes.
 */
#include "app_core.h"

#include <glib.h>

#include <cstdio>
#include <thread>

#include "orvel/base/glib_owners.h"

namespace ov {
namespace {

// Written once at the start of run_application. Until then it equals no running thread's id, so
// on_main_thread answers false everywhere.
std::thread::id g_main_thread;

}  // namespace

AppCore::AppCore(AppSetup setup, BridgeKey bridge) : m_setup(std::move(setup)), m_bridge(std::move(bridge)) {}

bool AppHandle::on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

bool AppCore::post(std::function<void()> fn) {
  std::lock_guard lock(m_queue_mutex);
  // Quitting alone does not refuse work, because quit sets m_quitting first and then posts the
  // closure that ends the loop. Refusal begins once the run has ended as well.
  if (m_quitting.load() && !m_running.load()) return false;
  m_queue.push_back(std::move(fn));
  // One idle source serves a whole batch: three posts before the next drain queue three closures
  // but add a single source.
  if (!m_drain_scheduled) {
    m_drain_scheduled = true;
    // The core outlives the loop (the handles hold it), so the raw pointer stays valid.
    g_idle_add_full(G_PRIORITY_DEFAULT, &AppCore::drain_queue, this, nullptr);
  }
  return true;
}

gboolean AppCore::drain_queue(gpointer self_ptr) {
  auto* self = static_cast<AppCore*>(self_ptr);
  std::deque<std::function<void()>> batch;
  {
    // The batch is swapped out under the lock and run after its release, so a closure may itself
    // call post without deadlocking. As the flag is cleared in the same critical section, such a
    // post schedules a fresh drain instead of joining this batch.
    std::lock_guard lock(self->m_queue_mutex);
    batch.swap(self->m_queue);
    self->m_drain_scheduled = false;
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

void AppCore::quit(int code) {
  // The first call decides the exit code; later ones return here and their code is dropped.
  if (m_quitting.exchange(true)) return;
  m_exit_code.store(code);
  // gtk_main_quit has to run inside the loop, hence the post. The level test covers a quit during
  // setup, when no loop has been entered.
  post([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(m_state_mutex);
  m_states.emplace(type, std::move(value));  // the first registration wins
}

std::shared_ptr<void> AppCore::state(std::type_index type) {
  // The caller gets a shared owner, so the value can be used after the lock is released. An
  // unregistered type yields null.
  std::lock_guard lock(m_state_mutex);
  auto it = m_states.find(type);
  return it == m_states.end() ? nullptr : it->second;
}

bool AppCore::window_exists(const std::string& label) {
  // m_labels mirrors the keys of m_windows under its own mutex, so other threads can ask without
  // touching the main-thread map.
  std::lock_guard lock(m_labels_mutex);
  for (const auto& l : m_labels)
    if (l == label) return true;
  return false;
}

WindowEntry* AppCore::entry(const std::string& label) {
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second.get();
}

WindowEntry* AppCore::entry_for_webview(WebKitWebView* webview) {
  for (auto& [label, e] : m_windows)
    if (e->webview == webview) return e.get();
  return nullptr;
}

// The pointers are borrowed from m_windows and come in label order. Each is valid until
// forget_window erases its entry.
std::vector<WindowEntry*> AppCore::entries() {
  std::vector<WindowEntry*> out;
  for (auto& [label, e] : m_windows) out.push_back(e.get());
  return out;
}

void AppCore::forget_window(const std::string& label) {
  {
    // The label goes first, so other threads stop seeing the window before its entry is destroyed.
    std::lock_guard lock(m_labels_mutex);
    std::erase(m_labels, label);
  }
  m_windows.erase(label);
  // The application ends with its last window.
  if (m_windows.empty()) quit(m_exit_code.load());
}

Status AppCore::run_setup(AppHandle handle) {
  // Having no setup callback counts as success.
  if (!m_setup.setup) return {};
  return m_setup.setup(std::move(handle));
}

void AppCore::init_engine() {
  const std::string& id = m_setup.context.identifier;
  // Website data and caches go in a folder named by the identifier under the user's data and cache
  // directories, so changing the identifier makes the engine start from different folders.
  const orvel::base::GText data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  const orvel::base::GText cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  m_data_manager = webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                   cache_dir.get(), nullptr);
  m_web_context = webkit_web_context_new_with_website_data_manager(m_data_manager);
  // Needs the web context created just above, so it stays last.
  register_schemes(this);
}

// AppHandle

bool AppHandle::post(std::function<void()> fn) const { return m_core && m_core->post(std::move(fn)); }
void AppHandle::exit(int code) const {
  if (m_core) m_core->quit(code);
}
void AppHandle::emit(std::string_view name, nlohmann::json payload, std::function<void()> delivered) const {
  if (m_core) m_core->emit(nullptr, std::string(name), std::move(payload), std::move(delivered));
}
void AppHandle::emit_ordered(std::string_view name, const nlohmann::ordered_json& payload,
                             std::function<void()> delivered) const {
  if (!m_core) return;
  // Serialised here because a plain nlohmann::json would sort the payload's keys. The replace
  // handler substitutes invalid UTF-8, where the default one would make dump throw.
  nlohmann::ordered_json event = {{"event", name}, {"payload", payload}};
  m_core->emit_text(nullptr, std::string(name), event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    std::move(delivered));
}
void AppHandle::emit_to(std::string_view label, std::string_view name, nlohmann::json payload,
                        std::function<void()> delivered) const {
  // emit takes a pointer to a std::string, so the view is copied into a local that lives through
  // the call. The broadcasting calls pass null instead.
  std::string l(label);
  if (m_core) m_core->emit(&l, std::string(name), std::move(payload), std::move(delivered));
}
void AppHandle::emit_json(std::string_view name, std::string payload_json, std::function<void()> delivered) const {
  if (m_core) m_core->emit_json(nullptr, std::string(name), std::move(payload_json), std::move(delivered));
}
// From here on the forwarders dereference m_core without a null test, except window, so they need
// a handle that has a core.
void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  m_core->manage(type, std::move(value));
}
std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const { return m_core->state(type); }
Result<Window> AppHandle::build_window(WindowSpec wanted) const { return m_core->build_window(std::move(wanted)); }
std::optional<Window> AppHandle::window(std::string_view label) const {
  std::string l(label);
  if (!m_core || !m_core->window_exists(l)) return std::nullopt;
  return Window(m_core, l);
}
const std::string& AppHandle::product_name() const { return m_core->context().product_name; }
const std::string& AppHandle::version() const { return m_core->context().version; }
const std::string& AppHandle::identifier() const { return m_core->context().identifier; }

// The pages' script heap is sized as on a machine with this much memory (JavaScriptCore
// reads the option from the environment its web processes inherit). Sized for the
// machine's own memory, a page that makes much short-lived garbage (a terminal taking in
// a flood of output) grows to hundreds of MB before the collector catches up; sized
// like this it collects sooner, at no cost to its speed. A value set by the user wins.
constexpr const char kScriptHeapRam[] = "1073741824";

Result<int> run_application(AppSetup setup) {
  // Must precede setup, whose code may already ask whether it is on the main thread.
  g_main_thread = std::this_thread::get_id();
  g_setenv("JSC_forceRAMSize", kScriptHeapRam, FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK (no display?)");
  OV_TRY(bridge, BridgeKey::make());
  auto core = std::make_shared<AppCore>(std::move(setup), std::move(bridge));
  core->init_engine();
  // Set before setup so that a quit made there can still post its closure.
  core->set_running(true);
  AppHandle handle(core);
  if (auto st = core->run_setup(handle); !st) {
    core->set_running(false);
    return fail(st.error());
  }
  // A quit during setup, or a setup that opened no window, skips the loop, since nothing would be
  // left to end it. After quit(3) in setup, for example, the function returns 3 straight away.
  if (!core->quitting() && !core->entries().empty()) gtk_main();
  // With quitting set too, post now returns false, which tells other threads that their work was
  // not taken.
  core->set_running(false);
  return core->exit_code();
}

}  // namespace ov
