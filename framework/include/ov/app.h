// The application handle: the main loop, managed state, windows and events.
// Copyable and usable from any thread; everything that touches GTK or WebKit is carried
// out on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "ov/result.h"
#include "ov/window.h"

namespace ov {

class AppCore;

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : m_core(std::move(core)) {}

  // Runs `fn` on the main thread, in the order of the calls, from any thread.
  // Returns false when the loop has ended and the closure was dropped.
  bool post(std::function<void()> fn) const;
  static bool on_main_thread();

  // Asks the loop to end; the process then exits with `code`.
  void exit(int code) const;

  // Sends an event to every webview that listens for `name`. The payload travels as
  // data. `delivered`, when given, runs on the main thread once every listener has
  // handled the event (a listener returning a promise counts when it settles), or at
  // once when no webview listens.
  void emit(std::string_view name, nlohmann::json payload, std::function<void()> delivered = {}) const;
  // The same with a payload whose keys keep the order they were written in.
  void emit_ordered(std::string_view name, const nlohmann::ordered_json& payload,
                    std::function<void()> delivered = {}) const;
  // The same, to the webviews of one window only.
  void emit_to(std::string_view label, std::string_view name, nlohmann::json payload,
               std::function<void()> delivered = {}) const;
  // The same, with the payload already written as JSON text: one valid JSON value, in
  // UTF-8. A producer of many events (a terminal's output) writes its payload once
  // instead of building a value to be written again.
  void emit_json(std::string_view name, std::string payload_json, std::function<void()> delivered = {}) const;

  // Managed state, one value per type. The first registration of a type wins.
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  // Windows.
  Result<Window> build_window(WindowSpec wanted) const;
  std::optional<Window> window(std::string_view label) const;

  // Identity of the running application.
  const std::string& product_name() const;
  const std::string& version() const;
  const std::string& identifier() const;

  AppCore* core() const { return m_core.get(); }
  explicit operator bool() const { return static_cast<bool>(m_core); }

 private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;

  std::shared_ptr<AppCore> m_core;
};

}  // namespace ov
