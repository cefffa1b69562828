// The shared sign-in's page commands.
#include <optional>
#include <variant>

#include "main/family.h"
#include "orvel/base/address.h"
#include "orvel/build_settings.h"
#include "orvel/signin/context.h"
#include "orvel/signin/directory.h"
#include "orvel/signin/enabled.h"
#include "orvel/signin/keyring.h"
#include "orvel/signin/marker.h"
#include "ov/args.h"
#include "signin/signin_log.h"
#include "signin/signin_seen.h"
#include "signin/signin_tasks.h"
#include "signin/signin_watch.h"

namespace orvel {
namespace {

using nlohmann::json;
using TaskResult = std::expected<bool, signin::SigninError>;

constexpr std::string_view kWorker = "worker";

// Answers the call with `work()`'s result, run on the blocking pool, so the task's worker
// is free while the job waits for the lock, the keyring or the platform. "worker" when the
// job throws or the pool drops it unrun.
Action on_blocking_pool(Job work) {
  return reply_later([work = std::move(work)](ov::Responder responder) mutable {
    answer_from_blocking_pool(
        std::move(responder), std::move(work), [](std::optional<std::string_view>) { return std::string(kWorker); },
        std::string(kWorker));
  });
}

ov::Result<json> reply_of(const TaskResult& outcome) {
  if (!outcome) return ov::fail(outcome.error().word());
  return json(*outcome);
}

// Signs out everywhere; runs on the blocking pool.
ov::Result<bool> signin_forget_blocking() {
  if (!signin::shared_signin_enabled()) return false;
  OV_TRY(removed, reply_of(signin_forget_task(signin::make_signin_context(signin::shared_signin_dir()))));
  return removed.get<bool>();
}

ov::Result<Action> signin_state(ov::CommandCall& call) {
  if (auto window = ov::args::window(call); !window) return ov::fail(window.error());
  return reply_now([]() -> ov::Result<json> {
    if (!signin::shared_signin_enabled()) return json{{"signed_in", false}};
    const auto read = signin::read_shared_record(signin::shared_keyring_ids());
    return json{{"signed_in", std::holds_alternative<signin::SharedRecord>(read)}};
  });
}

using Task = TaskResult (*)(const signin::SigninContext&, const std::string&);

ov::Result<Action> signin_adopt_command(ov::CommandCall& call, std::string_view key, Task task) {
  if (auto window = ov::args::window(call); !window) return ov::fail(window.error());
  OV_TRY(text, ov::args::text(call, key));
  return on_blocking_pool([task, text = std::move(text)]() -> ov::Result<json> {
    if (!signin::shared_signin_enabled()) return json(false);
    return reply_of(task(signin::make_signin_context(signin::shared_signin_dir()), text));
  });
}

ov::Result<Action> signin_mint(ov::CommandCall& call) { return signin_adopt_command(call, "access", signin_mint_task); }

ov::Result<Action> signin_share(ov::CommandCall& call) {
  return signin_adopt_command(call, "ticket", signin_adopt_task);
}

ov::Result<Action> signin_forget(ov::CommandCall&) {
  return on_blocking_pool([]() -> ov::Result<json> {
    OV_TRY(removed, signin_forget_blocking());
    return json(removed);
  });
}

ov::Result<Action> signin_forget_here(ov::CommandCall& call) {
  OV_TRY(window, ov::args::window(call));
  return on_blocking_pool([window = std::move(window)]() -> ov::Result<json> {
    OV_TRY(removed, signin_forget_blocking());
    // This process made the sign-out: the sign-out check must not act on it again.
    signed_out_at_seen().exchange(signin::read_signed_out_at(signin::shared_signin_dir()));
    signin_log("forget: this app clears its cookies now");
    std::optional<std::string> start;
    if (auto parsed = base::parse_address(BUILTIN_START_URL)) start = parsed->text();
    ov::ignore(clear_and_load(window, start), "only a window that is gone refuses it");
    return json(removed);
  });
}

constexpr CommandRow kRows[] = {
    {"orvel_signin_state", Runs::Main, Check::OwnPageAfter, signin_state},
    {"orvel_signin_mint", Runs::Task, Check::OwnPageAfter, signin_mint},
    {"orvel_signin_share", Runs::Task, Check::OwnPageAfter, signin_share},
    {"orvel_signin_forget", Runs::Task, Check::None, signin_forget},
    {"orvel_signin_forget_here", Runs::Task, Check::OwnPageAfter, signin_forget_here},
};

}  // namespace

const Family& signin_family() {
  static const Family family{.name = "signin", .panel = {}, .own_page_error = "no", .rows = kRows, .setup = nullptr};
  return family;
}

}  // namespace orvel
