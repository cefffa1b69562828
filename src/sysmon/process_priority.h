// Changing a process's scheduling priority through renice.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvel/base/result.h"
#include "sysmon/program_output.h"

namespace orvel::sysmon {

inline constexpr std::string_view kPriorityNotAllowedError = "not allowed";
inline constexpr std::string_view kPriorityFailedError = "could not change the priority (more rights needed)";

// The nice value of a priority level ("0" for any text that is not one).
std::string_view nice_value(std::string_view level);

// Refuses pids below 5 and `self`; runs `renice -n <nice> -p <pid>`.
ov::Status set_priority(uint32_t pid, std::string_view level, uint32_t self, const OutputLimits& limits = {});

}  // namespace orvel::sysmon
