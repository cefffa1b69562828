// The clocks the start-up programs measure with: when this process started, and now,
// both on the boot clock, in seconds.
#pragma once

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench {

// Seconds since boot at which this process started (field 22 of /proc/self/stat).
inline double process_start_seconds() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double clock_seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

inline double now_seconds() { return clock_seconds(CLOCK_BOOTTIME); }

// How far the epoch's clock runs ahead of the boot clock: a page's time origin (on the
// epoch) minus this lies on the boot clock.
inline double epoch_minus_boot() { return clock_seconds(CLOCK_REALTIME) - now_seconds(); }

}  // namespace bench
