// The system-monitor panel's poll: the model brought up to date and described at once.
#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

#include "sysmon/system_model.h"

namespace orvel::sysmon {

struct SnapshotOptions {
  // How long a file system may take to report its free space before it keeps its
  // previous figure.
  std::chrono::milliseconds disk_wait{200};
};

// Refreshes processors, memory, interface counters and free space, and replies the
// snapshot object. Moves `last_sample` to `now`.
nlohmann::json take_snapshot(SystemModel& model, SystemModel::Clock::time_point now,
                             const SnapshotOptions& options = {});

// The three load averages of a /proc/loadavg text; a field that does not read counts 0.
nlohmann::json parse_load(std::string_view text);

// `mhz` of `cpu`: the overall frequency, or the cores' average rounded down.
uint64_t overall_mhz(uint64_t overall, const std::vector<CoreFigures>& cores);

}  // namespace orvel::sysmon
