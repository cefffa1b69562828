/*
 * Carries a page call to its handler and its answer back. A CommandCall owns the arguments and a
 * Responder, whose sink receives a success flag and JSON text. The first answer uses up the sink
 * and later ones do nothing; a Responder destroyed or overwritten unanswered rejects the call, so
 * the page is not left waiting.
 */
#include "ov/command.h"

namespace ov {

Responder::Responder(Sink sink) : m_sink(std::move(sink)) {}
// A moved-from std::function may still hold its target; uncleared, the old object could answer
// too.
Responder::Responder(Responder&& other) noexcept : m_sink(std::move(other.m_sink)) { other.m_sink = nullptr; }
Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (m_sink) reject("the command was dropped without a reply");
    m_sink = std::move(other.m_sink);
    other.m_sink = nullptr;
  }
  return *this;
}
Responder::~Responder() {
  if (m_sink) reject("the command was dropped without a reply");
}

void Responder::resolve(const nlohmann::json& value) {
  if (!m_sink) return;
  // Emptied before the call, so an answer made from inside the sink finds nothing to run.
  auto sink = std::move(m_sink);
  m_sink = nullptr;
  sink(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::reject(std::string_view text) {
  if (!m_sink) return;
  auto sink = std::move(m_sink);
  m_sink = nullptr;
  sink(false, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::reply(const Result<nlohmann::json>& result) {
  if (result)
    resolve(*result);
  else
    reject(result.error());
}

CommandCall::CommandCall(AppHandle app, std::string name, std::optional<nlohmann::json> args,
                         std::vector<uint8_t> bytes, std::string window_label, Responder responder)
    : m_app(std::move(app)),
      m_name(std::move(name)),
      m_args(std::move(args)),
      m_bytes(std::move(bytes)),
      m_window_label(std::move(window_label)),
      m_responder(std::move(responder)) {}

Result<Window> CommandCall::window() const {
  auto win = m_app.window(m_window_label);
  if (!win) return fail("current webview is not a webview window");
  return *win;
}

}  // namespace ov
