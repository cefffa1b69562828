// Temperature sensors of the hardware monitors under /sys/class/hwmon, read afresh at
// every snapshot.
#pragma once

#include <nlohmann/json.hpp>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

// One object per sensor that has an input file: {label, c, critical}, in no particular
// order.
nlohmann::json read_temperature_sensors(const SystemRoot& root);

}  // namespace orvel::sysmon
