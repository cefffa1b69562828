// One page call as the command handler receives it, and its reply handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ov/app.h"
#include "ov/result.h"
#include "ov/window.h"

namespace ov {

// Answers one call exactly once, from any thread. Dropping it unanswered rejects the
// call, so no page promise is left pending.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json_text)>;
  Responder() = default;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const nlohmann::json& value);
  void reject(std::string_view text);
  void reply(const Result<nlohmann::json>& result);
  bool answered() const { return !m_sink; }

 private:
  Sink m_sink;
};

class CommandCall {
 public:
  CommandCall(AppHandle app, std::string name, std::optional<nlohmann::json> args, std::vector<uint8_t> bytes,
              std::string window_label, Responder responder);
  CommandCall(CommandCall&&) noexcept = default;
  CommandCall& operator=(CommandCall&&) noexcept = default;

  const std::string& name() const { return m_name; }
  // The JSON argument payload, or null when the call carried raw bytes.
  const nlohmann::json* args() const { return m_args ? &*m_args : nullptr; }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  bool has_bytes_payload() const { return !m_args.has_value(); }

  const AppHandle& app() const { return m_app; }
  const std::string& window_label() const { return m_window_label; }
  // The calling webview's window.
  Result<Window> window() const;

  Responder& responder() { return m_responder; }
  void resolve(const nlohmann::json& value) { m_responder.resolve(value); }
  void reject(std::string_view text) { m_responder.reject(text); }
  void reply(const Result<nlohmann::json>& result) { m_responder.reply(result); }

 private:
  AppHandle m_app;
  std::string m_name;
  std::optional<nlohmann::json> m_args;
  std::vector<uint8_t> m_bytes;
  std::string m_window_label;
  Responder m_responder;
};

// Returns true when it knew the command (it has answered, or will from a task); false
// lets the framework answer "Command <name> not found".
using InvokeHandler = bool (*)(CommandCall& call);

}  // namespace ov
