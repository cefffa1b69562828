// Asking outside programs (systemctl, wmctrl, nvidia-smi, renice) for information. Each
// runs with its output capped and a time-out that kills it, so that no program can freeze
// the panel or the graphics sampler; every child is reaped.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orvel/base/process.h"

namespace orvel::sysmon {

struct OutputLimits {
  size_t cap = 4 * 1024 * 1024;
  std::chrono::milliseconds timeout{10000};
};

// What the program wrote to its standard output (invalid UTF-8 replaced), whatever its
// exit status; the empty text when it could not be started or was killed by the
// time-out. Its standard error is read and dropped.
std::string run_capture_stdout(const std::string& program, const std::vector<std::string>& args,
                               const OutputLimits& limits = {});

// The program's exit status; nothing when it could not be started or ran out of time.
std::optional<base::ExitStatus> run_for_status(const std::string& program, const std::vector<std::string>& args,
                                               const OutputLimits& limits = {});

}  // namespace orvel::sysmon
