// The terminal family of the command table: pty_shells, pty_spawn, pty_write, pty_resize,
// pty_kill. Each row decodes its arguments in table order, then runs the terminal guard,
// then the command.
#include <nlohmann/json.hpp>

#include "command_table.h"
#include "ov/args.h"
#include "page_guards.h"
#include "terminal/pty_sessions.h"
#include "terminal/shell_list.h"

namespace orvel {
namespace {

using nlohmann::json;
using terminal::PtyEventSink;

// Output and end of a session as page events. The page's listener returns the widget's
// write promise, so `delivered` runs once the text has been parsed.
PtyEventSink page_events(const ov::AppHandle& app) {
  return PtyEventSink{
      [app](uint32_t id, std::string text, std::function<void()> delivered) {
        app.emit("pty-data", json{{"data", std::move(text)}, {"id", id}}, std::move(delivered));
      },
      [app](uint32_t id) {
        app.emit("pty-exit", json{{"id", id}});
      },
  };
}

ov::Result<json> pty_shells(ov::CommandCall&) {
  if (auto guard = require_terminal_page(); !guard) return ov::fail(guard.error());
  json shells = json::array();
  for (const auto& entry : terminal::list_shells(terminal::default_shell(), std::string(terminal::kSystemShellsFile)))
    shells.push_back({{"id", entry.id}, {"name", entry.name}, {"path", entry.path}});
  return json{{"shells", std::move(shells)}};
}

ov::Result<json> pty_spawn(ov::CommandCall& call) {
  const ov::AppHandle& app = call.app();
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(shell, ov::args::opt_text(call, "shell"));
  OV_TRY(cwd, ov::args::opt_text(call, "cwd"));
  OV_TRY(cols, ov::args::opt_u16(call, "cols"));
  OV_TRY(rows, ov::args::opt_u16(call, "rows"));
  if (auto guard = require_terminal_page(); !guard) return ov::fail(guard.error());
  OV_TRY(spawned, sessions->spawn({shell, cwd, cols, rows}, page_events(app)));
  json reply = {{"id", spawned.id}, {"shell", spawned.shell}};
  // The dispatcher sends the reply as soon as this returns, on this thread; the session's
  // events reach the page through the main loop after it.
  spawned.gate.open();
  return reply;
}

ov::Result<json> pty_write(ov::CommandCall& call) {
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(id, ov::args::u32(call, "id"));
  OV_TRY(data, ov::args::text(call, "data"));
  if (auto guard = require_terminal_page(); !guard) return ov::fail(guard.error());
  if (auto written = sessions->write(id, data); !written) return ov::fail(written.error());
  return nullptr;
}

ov::Result<json> pty_resize(ov::CommandCall& call) {
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(id, ov::args::u32(call, "id"));
  OV_TRY(cols, ov::args::u16(call, "cols"));
  OV_TRY(rows, ov::args::u16(call, "rows"));
  if (auto guard = require_terminal_page(); !guard) return ov::fail(guard.error());
  if (auto resized = sessions->resize(id, cols, rows); !resized) return ov::fail(resized.error());
  return nullptr;
}

ov::Result<json> pty_kill(ov::CommandCall& call) {
  OV_TRY(sessions, ov::args::state<PtySessions>(call, "state"));
  OV_TRY(id, ov::args::u32(call, "id"));
  if (auto guard = require_terminal_page(); !guard) return ov::fail(guard.error());
  sessions->kill(id);
  return nullptr;
}

constexpr CommandRow kRows[] = {
    {"pty_shells", Runs::Main, pty_shells}, {"pty_spawn", Runs::Main, pty_spawn}, {"pty_write", Runs::Main, pty_write},
    {"pty_resize", Runs::Main, pty_resize}, {"pty_kill", Runs::Main, pty_kill},
};

}  // namespace

std::span<const CommandRow> terminal_command_rows() { return kRows; }

}  // namespace orvel
