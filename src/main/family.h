// What a command family declares in its own folder: its rows, the panel build it belongs
// to, the text its own-page check answers, and the managed state it registers. The
// registry lists the families; the dispatcher applies every check a row asks for, so no
// body repeats one.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ov/app.h"
#include "ov/command.h"
#include "ov/result.h"

namespace orvel {

// Where a row runs: inside the handler on the main thread; as a task of the runtime; on
// the blocking pool (work that waits for a program or a person); or on its family's own
// worker thread, one call after another in the order the page made them (work that must
// keep the main thread free and its callers' order, such as walks of folder trees).
// OrderedPrograms is a second such worker of the family, for rows that wait for outside
// programs, so that a program that hangs never holds the family's Ordered rows.
enum class Runs { Main, Task, Blocking, Ordered, OrderedPrograms };

// The one check a row runs besides decoding its arguments: its family's panel guard
// before anything else (rows that take no page arguments) or after the arguments, or the
// own-page check after the arguments.
enum class Check { None, GuardFirst, GuardAfter, OwnPageAfter };

// A row's work once its arguments are decoded and its checks have passed. It answers
// through the responder it is given: at once, or later from any thread once it has moved
// the responder on.
class Action {
 public:
  using Fn = std::function<void(ov::Responder&)>;
  explicit Action(Fn fn) : m_fn(std::move(fn)) {}
  void run(ov::Responder& responder) { m_fn(responder); }

 private:
  Fn m_fn;
};

// An action that answers with `fn()`'s result as soon as it returns.
template <class F>
Action reply_now(F fn) {
  return Action([fn = std::move(fn)](ov::Responder& responder) mutable { responder.reply(fn()); });
}

// An action that is handed the call's responder and answers when its work is done, from
// any thread. A responder dropped unanswered rejects the call.
template <class F>
Action reply_later(F fn) {
  return Action([fn = std::move(fn)](ov::Responder& responder) mutable { fn(std::move(responder)); });
}

// Work that answers a call: its reply or its failure.
using Job = std::function<ov::Result<nlohmann::json>()>;

// The failure text of a job that throws, made from the message of the std::exception it
// threw, or from nothing for any other throw. Throwing it on (`throw;`) leaves it uncaught.
using FailureText = std::function<std::string(std::optional<std::string_view> message)>;

// "<what> panicked", and ` with message "…"` when the failure had one: the text of work
// that failed abnormally.
std::string panicked_text(std::string_view what, std::optional<std::string_view> message);

// `job()`'s result; a throw out of it is the failure `failure_text` makes of it. A lock the
// job held is released by the unwinding before the failure is made.
ov::Result<nlohmann::json> run_job(const Job& job, const FailureText& failure_text);

// Answers `responder` with `job()`'s result from the blocking pool, so that the calling
// thread is free while the job waits for a program, a lock or a server. A throw out of the
// job or out of its answer is answered with `failure_text`'s text. A job the pool drops
// unrun answers `dropped`, or the responder's own text for a call left unanswered.
void answer_from_blocking_pool(ov::Responder responder, Job job, FailureText failure_text,
                               std::optional<std::string> dropped = std::nullopt);

// A row's body decodes the arguments in the table's order and returns the action; the
// first argument error is the reply, and the action does not run.
using CommandBody = ov::Result<Action> (*)(ov::CommandCall& call);

struct CommandRow {
  std::string_view name;
  Runs runs;
  Check check;
  CommandBody body;
};

// A family that works only in one panel build: the build's start address must contain
// `path`, otherwise its commands answer `error`.
struct PanelGuard {
  std::string_view path;
  std::string_view error;
};

struct Family {
  std::string_view name;
  // Empty path: the family answers in every build.
  PanelGuard panel;
  // The reply of the rows whose own-page check fails.
  std::string_view own_page_error;
  std::span<const CommandRow> rows;
  // Registers the family's managed state; runs once at setup, before any window, in the
  // builds where the family works. May be null.
  void (*setup)(const ov::AppHandle& app);
  // The events the family sends to pages: pages may listen to them, never send them.
  std::span<const std::string_view> events = {};
};

// Whether the build's start address contains `panel_path`.
bool build_is(std::string_view panel_path);

}  // namespace orvel
