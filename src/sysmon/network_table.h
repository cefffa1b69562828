// Network interfaces under /sys/class/net with their kernel counters, and their rows in
// the snapshot: transfer rates since the previous sample.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

struct Counter {
  uint64_t current = 0;
  uint64_t previous = 0;
};

struct InterfaceCounters {
  Counter rx_bytes, tx_bytes, rx_packets, tx_packets, rx_errors, tx_errors;
};

using InterfaceTable = std::map<std::string, InterfaceCounters>;

// Every interface whose name is valid UTF-8, its counters read once (previous = current).
InterfaceTable read_interfaces(const SystemRoot& root);

// Moves every counter's current value into the previous one and reads the current one
// again (0 when its file is missing or unreadable).
void sample_interface(const SystemRoot& root, const std::string& name, InterfaceCounters& counters);

// One row of the snapshot's `networks`; `elapsed` is in seconds and positive.
nlohmann::json interface_entry_json(const SystemRoot& root, const std::string& name, const InterfaceCounters& counters,
                                    double elapsed);

// A loopback, bridge or similar interface without a device: virtual. A tunnel, PPP or
// mobile-broadband interface is not, with or without one.
bool is_virtual_interface(const SystemRoot& root, const std::string& name);

}  // namespace orvel::sysmon
