/*
 * Asks wmctrl for the desktop's windows, within 4 MiB of output and five seconds, and reduces the
 * listing to the processes that own them.
 */
#include "sysmon/app_windows.h"

#include <algorithm>
#include <chrono>

#include "sysmon/program_output.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {

std::vector<uint32_t> parse_window_owners(std::string_view listing) {
  std::vector<uint32_t> pids;
  for (std::string_view line : split_lines(listing)) {
    auto fields = split_fields(line);
    if (fields.size() < 3) continue;
    auto pid = parse_u32(fields[2]);
    if (!pid || *pid == 0) continue;
    // A process with several windows counts once: owners 812, 0, 97, 812 give 812, 97.
    if (std::find(pids.begin(), pids.end(), *pid) == pids.end()) pids.push_back(*pid);
  }
  return pids;
}

std::vector<uint32_t> application_window_owners() {
  return parse_window_owners(
      run_capture_stdout("wmctrl", {"-lp"}, {.cap = 4 * 1024 * 1024, .timeout = std::chrono::seconds(5)}));
}

}  // namespace orvel::sysmon
