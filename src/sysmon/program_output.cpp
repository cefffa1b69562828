#include "sysmon/program_output.h"

#include "orvel/base/utf8.h"

namespace orvel::sysmon {

std::string run_capture_stdout(const std::string& program, const std::vector<std::string>& args,
                               const OutputLimits& limits) {
  auto captured = base::run_and_capture({.program = program, .args = args}, limits.cap, limits.timeout,
                                        base::CaptureStreams::Stdout);
  if (!captured || captured->timed_out) return {};
  return base::lossy_utf8(captured->output);
}

std::optional<base::ExitStatus> run_for_status(const std::string& program, const std::vector<std::string>& args,
                                               const OutputLimits& limits) {
  auto captured = base::run_and_capture({.program = program, .args = args}, limits.cap, limits.timeout);
  if (!captured || captured->timed_out) return std::nullopt;
  return captured->status;
}

}  // namespace orvel::sysmon
