#include "ready.h"

#include <cstdio>
#include <thread>

#include "command_table.h"
#include "own_page.h"

namespace orvel {

std::atomic<bool> app_ready_flag{false};

namespace {

using nlohmann::json;

ov::Result<json> orvel_app_ready(ov::CommandCall& call) {
  OV_TRY(window, call.window());
  if (!is_own_page(window)) return ov::fail("ready: not the application's own page");
  app_ready_flag.exchange(true);
  return json(nullptr);
}

ov::Result<json> gate_show_command(ov::CommandCall& call) {
  OV_TRY(window, call.window());
  if (!is_own_page(window)) return ov::fail("gate: not the application's own page");
  if (auto shown = window.show(); !shown) return ov::fail(shown.error());
  return json(nullptr);
}

void splash_close_thread(ov::AppHandle app) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  while (!app_ready_flag.load() && clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
  const char* reason = app_ready_flag.load() ? "page ready" : "timeout";
  std::fprintf(stderr, "splash: closed after %lld ms (%s)\n", static_cast<long long>(elapsed), reason);
  std::fflush(stderr);
  if (auto main = app.window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
  if (auto splash = app.window("splash")) (void)splash->close();
}

}  // namespace

void start_splash_close_thread(ov::AppHandle app) {
  try {
    std::thread(splash_close_thread, std::move(app)).detach();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::exit(101);
  }
}

namespace {
const CommandRow kReadyRows[] = {
    {"orvel_app_ready", Runs::Main, orvel_app_ready},
    {"orvel_gate_open", Runs::Main, gate_show_command},
    {"orvel_gate_show", Runs::Main, gate_show_command},
};
}  // namespace

std::span<const CommandRow> window_command_rows() { return kReadyRows; }

}  // namespace orvel
