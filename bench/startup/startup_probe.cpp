// The shell's own start-up, with one addition: the moment the main page reports ready is
// printed on standard error, measured from the process's own start.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "main/program.h"
#include "main/ready.h"

namespace {

// Seconds since boot at which this process started (field 22 of /proc/self/stat).
double process_start_seconds() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const double started = process_start_seconds();
  return orvel::program_main(argc, argv, [started](ov::AppHandle app) {
    std::thread([started, app] {
      while (!orvel::app_ready_flag.load()) std::this_thread::sleep_for(std::chrono::microseconds(500));
      std::fprintf(stderr, "bench: ready after %.1f ms\n", (now_seconds() - started) * 1000.0);
      std::fflush(stderr);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      app.exit(0);
    }).detach();
  });
}
