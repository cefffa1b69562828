#include "sysmon/process_priority.h"

#include <climits>
#include <string>

namespace orvel::sysmon {

std::string_view nice_value(std::string_view level) {
  if (level == "low" || level == "efficiency") return "15";
  if (level == "below") return "5";
  if (level == "above") return "-5";
  if (level == "high") return "-10";
  return "0";
}

ov::Status set_priority(uint32_t pid, std::string_view level, uint32_t self, const OutputLimits& limits) {
  if (pid < 5 || pid == self) return ov::fail(std::string(kPriorityNotAllowedError));
  // renice reads the pid into an int: a larger one would wrap to another process, or to
  // renice itself.
  if (pid > static_cast<uint32_t>(INT_MAX)) return ov::fail(std::string(kPriorityFailedError));
  auto status = run_for_status("renice", {"-n", std::string(nice_value(level)), "-p", std::to_string(pid)}, limits);
  if (!status || !status->success()) return ov::fail(std::string(kPriorityFailedError));
  return {};
}

}  // namespace orvel::sysmon
