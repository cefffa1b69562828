// The terminal family: shells on pseudo-terminals for the Terminal build's page. Each row
// decodes its arguments in table order; the registry runs the terminal guard.
#include <nlohmann/json.hpp>

#include "main/family.h"
#include "ov/args.h"
#include "terminal/pty_event_text.h"
#include "terminal/pty_sessions.h"
#include "terminal/shell_list.h"

namespace orvel {
namespace {

using nlohmann::json;
using terminal::PtyEventSink;

constexpr std::string_view kPtyData = "pty-data";
constexpr std::string_view kPtyExit = "pty-exit";
constexpr std::string_view kEvents[] = {kPtyData, kPtyExit};

// Output and end of a session as page events, written on the reader's thread. The page's
// listener returns the widget's write promise, so `delivered` runs once the text has been
// parsed.
PtyEventSink page_events(const ov::AppHandle& app) {
  return PtyEventSink{
      [app](uint32_t id, std::string text, std::function<void()> delivered) {
        app.emit_json(kPtyData, terminal::pty_data_json(id, text), std::move(delivered));
      },
      [app](uint32_t id) { app.emit_json(kPtyExit, terminal::pty_exit_json(id)); },
  };
}

ov::Result<Action> pty_shells(ov::CommandCall&) {
  return reply_now([]() -> ov::Result<json> {
    json shells = json::array();
    for (const auto& entry : terminal::list_shells(terminal::default_shell(), std::string(terminal::kSystemShellsFile)))
      shells.push_back({{"id", entry.id}, {"name", entry.name}, {"path", entry.path}});
    return json{{"shells", std::move(shells)}};
  });
}

ov::Result<Action> pty_spawn(ov::CommandCall& call) {
  ov::AppHandle app = call.app();
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(shell, ov::args::opt_text(call, "shell"));
  OV_TRY(cwd, ov::args::opt_text(call, "cwd"));
  OV_TRY(cols, ov::args::opt_u16(call, "cols"));
  OV_TRY(rows, ov::args::opt_u16(call, "rows"));
  return reply_now([=]() -> ov::Result<json> {
    OV_TRY(spawned, sessions->spawn({shell, cwd, cols, rows}, page_events(app)));
    json reply = {{"id", spawned.id}, {"shell", spawned.shell}};
    // The reply is sent as soon as this returns, on this thread; the session's events
    // reach the page through the main loop after it.
    spawned.gate.open();
    return reply;
  });
}

ov::Result<Action> pty_write(ov::CommandCall& call) {
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(id, ov::args::u32(call, "id"));
  OV_TRY(data, ov::args::text(call, "data"));
  // Answered once the whole text has gone to the terminal: at once when the shell reads,
  // later from the session's reader while it does not, so the main thread never waits.
  return reply_later([sessions, id, data = std::move(data)](ov::Responder responder) mutable {
    auto reply = std::make_shared<ov::Responder>(std::move(responder));
    sessions->write(id, std::move(data), [reply](ov::Status written) {
      if (written)
        reply->resolve(nullptr);
      else
        reply->reject(written.error());
    });
  });
}

ov::Result<Action> pty_resize(ov::CommandCall& call) {
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(id, ov::args::u32(call, "id"));
  OV_TRY(cols, ov::args::u16(call, "cols"));
  OV_TRY(rows, ov::args::u16(call, "rows"));
  return reply_now([=]() -> ov::Result<json> {
    if (auto resized = sessions->resize(id, cols, rows); !resized) return ov::fail(resized.error());
    return nullptr;
  });
}

ov::Result<Action> pty_kill(ov::CommandCall& call) {
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(id, ov::args::u32(call, "id"));
  return reply_now([=]() -> ov::Result<json> {
    sessions->kill(id);
    return nullptr;
  });
}

constexpr CommandRow kRows[] = {
    {"pty_shells", Runs::Main, Check::GuardFirst, pty_shells},
    {"pty_spawn", Runs::Main, Check::GuardAfter, pty_spawn},
    {"pty_write", Runs::Main, Check::GuardAfter, pty_write},
    {"pty_resize", Runs::Main, Check::GuardAfter, pty_resize},
    {"pty_kill", Runs::Main, Check::GuardAfter, pty_kill},
};

void register_sessions(const ov::AppHandle& app) { app.manage(std::make_shared<PtySessions>()); }

}  // namespace

const Family& terminal_family() {
  static const Family family{
      .name = "terminal",
      .panel = {"app/terminal", "terminal commands are only available in the Terminal app"},
      .own_page_error = {},
      .rows = kRows,
      .setup = register_sessions,
      .events = kEvents,
  };
  return family;
}

}  // namespace orvel
