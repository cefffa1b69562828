#include "main/ready.h"

#include <string>
#include <thread>

#include "main/family.h"
#include "main/setup_thread.h"
#include "orvel/base/log.h"
#include "ov/args.h"

namespace orvel {

std::atomic<bool> app_ready_flag{false};

namespace {

using nlohmann::json;

ov::Result<Action> orvel_app_ready(ov::CommandCall& call) {
  if (auto window = ov::args::window(call); !window) return ov::fail(window.error());
  return reply_now([]() -> ov::Result<json> {
    app_ready_flag.exchange(true);
    return json(nullptr);
  });
}

ov::Result<Action> gate_show_command(ov::CommandCall& call) {
  OV_TRY(window, ov::args::window(call));
  return reply_now([window = std::move(window)]() -> ov::Result<json> {
    if (auto shown = window.show(); !shown) return ov::fail(shown.error());
    return json(nullptr);
  });
}

void splash_close_thread(ov::AppHandle app) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  while (!app_ready_flag.load() && clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
  const char* reason = app_ready_flag.load() ? "page ready" : "timeout";
  base::log("splash", "closed after " + std::to_string(elapsed) + " ms (" + reason + ")");
  // The line is written; a window that cannot be shown, focused or closed stays as it is.
  if (auto main = app.window("main")) {
    ov::ignore(main->show(), "the page can still show its window itself");
    ov::ignore(main->set_focus(), "focus is only asked for");
  }
  if (auto splash = app.window("splash")) ov::ignore(splash->close(), "an open splash hides nothing");
}

}  // namespace

void start_splash_close_thread(ov::AppHandle app) {
  start_setup_thread([app = std::move(app)]() mutable { splash_close_thread(std::move(app)); });
}

namespace {
const CommandRow kReadyRows[] = {
    {"orvel_app_ready", Runs::Main, Check::OwnPageAfter, orvel_app_ready},
};
// The gate's two names share one body.
const CommandRow kGateRows[] = {
    {"orvel_gate_open", Runs::Main, Check::OwnPageAfter, gate_show_command},
    {"orvel_gate_show", Runs::Main, Check::OwnPageAfter, gate_show_command},
};
}  // namespace

const Family& ready_family() {
  static const Family family{.name = "ready",
                             .panel = {},
                             .own_page_error = "ready: not the application's own page",
                             .rows = kReadyRows,
                             .setup = nullptr};
  return family;
}

const Family& gate_family() {
  static const Family family{.name = "gate",
                             .panel = {},
                             .own_page_error = "gate: not the application's own page",
                             .rows = kGateRows,
                             .setup = nullptr};
  return family;
}

}  // namespace orvel
