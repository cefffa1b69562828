// The shell's own start-up, with one addition: the moment the main page reports ready is
// printed on standard error, measured from the process's own start, and where the time
// went before it: the shell's own steps (start to main, setup) and the page's (its
// navigation, the scripts and style it loads, the steps of its start marked by the page).
#include <cstdio>
#include <thread>

#include "main/program.h"
#include "main/ready.h"
#include "process_clock.h"

namespace {

using bench::now_seconds;
using bench::process_start_seconds;

// The page's milestones in ms since its time origin, and that origin in ms since the
// epoch, as one line of JSON.
const char kPageTimings[] = R"JS(
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const res = performance.getEntriesByType('resource').map((r) => [r.name.replace(/^.*\//, ''), r.startTime, r.responseEnd]);
  const marks = performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]);
  return { origin: performance.timeOrigin, responseEnd: nav.responseEnd, domInteractive: nav.domInteractive,
           domContentLoaded: nav.domContentLoadedEventEnd, load: nav.loadEventEnd, res, marks };
)JS";

}  // namespace

int main(int argc, char** argv) {
  const double started = process_start_seconds();
  const double at_main = now_seconds();
  return orvel::program_main(argc, argv, [started, at_main](ov::AppHandle app) {
    const double after_setup = now_seconds();
    std::thread([started, at_main, after_setup, app] {
      while (!orvel::app_ready_flag.load()) std::this_thread::sleep_for(std::chrono::microseconds(500));
      const double ready = now_seconds();
      // The page's clock counts from its time origin, on the epoch: where that lies on
      // this process's clock.
      const double epoch_minus_boot = bench::epoch_minus_boot();
      std::fprintf(stderr, "bench: ready after %.1f ms\n", (ready - started) * 1000.0);
      std::fprintf(stderr, "bench: main after %.1f ms, setup done after %.1f ms\n", (at_main - started) * 1000.0,
                   (after_setup - started) * 1000.0);
      if (auto window = app.window("main")) {
        if (auto page = window->evaluate(kPageTimings)) {
          double origin = (*page)["origin"].get<double>() / 1000.0 - epoch_minus_boot;
          (*page)["origin_after_start_ms"] = (origin - started) * 1000.0;
          std::fprintf(stderr, "bench: page %s\n", page->dump().c_str());
        }
      }
      std::fflush(stderr);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      app.exit(0);
    }).detach();
  });
}
