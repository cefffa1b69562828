/*
 * Reads six counters per network interface from sysfs and turns the last two readings of the byte
 * counters into rates. The first listing gives both halves of a counter the same value, so rates
 * taken from it are 0; each later sample shifts the current value back and reads a new one. The
 * caller keeps the table and measures the time between samples.
 */
#include "sysmon/network_table.h"

#include <cmath>
#include <limits>

#include "orvel/base/utf8.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

uint64_t read_counter(const SystemRoot& root, const std::string& name, const char* counter) {
  auto text = read_small(root.path("/sys/class/net/" + name + "/statistics/" + counter), 30);
  return text ? leading_u64(*text) : 0;
}

void read_all(const SystemRoot& root, const std::string& name, InterfaceCounters& c) {
  c.rx_bytes.current = read_counter(root, name, "rx_bytes");
  c.tx_bytes.current = read_counter(root, name, "tx_bytes");
  c.rx_packets.current = read_counter(root, name, "rx_packets");
  c.tx_packets.current = read_counter(root, name, "tx_packets");
  c.rx_errors.current = read_counter(root, name, "rx_errors");
  c.tx_errors.current = read_counter(root, name, "tx_errors");
}

uint64_t per_second(const Counter& counter, double elapsed) {
  // The saturating difference keeps a counter that was reset from wrapping to a huge rate. From
  // 1000 to 4000 in 2 seconds gives 1500.
  double rate = static_cast<double>(saturating_sub(counter.current, counter.previous)) / elapsed;
  // The negated test also catches NaN, which a zero elapsed time gives with no change. Converting
  // such a value, or one of 2^64 and up, to an integer is undefined.
  if (!(rate < static_cast<double>(std::numeric_limits<uint64_t>::max()))) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(rate);
}

}  // namespace

InterfaceTable read_interfaces(const SystemRoot& root) {
  InterfaceTable table;
  auto entries = list_dir(root.path("/sys/class/net"));
  if (!entries) return table;
  for (const auto& entry : *entries) {
    // The name becomes a JSON string later, and the JSON library throws when it dumps invalid
    // UTF-8.
    if (!base::is_valid_utf8(entry.name)) continue;
    InterfaceCounters counters;
    read_all(root, entry.name, counters);
    for (Counter* c : {&counters.rx_bytes, &counters.tx_bytes, &counters.rx_packets, &counters.tx_packets,
                       &counters.rx_errors, &counters.tx_errors})
      c->previous = c->current;
    table.emplace(entry.name, counters);
  }
  return table;
}

void sample_interface(const SystemRoot& root, const std::string& name, InterfaceCounters& counters) {
  // Must come before the new reading, which overwrites the current values.
  for (Counter* c : {&counters.rx_bytes, &counters.tx_bytes, &counters.rx_packets, &counters.tx_packets,
                     &counters.rx_errors, &counters.tx_errors})
    c->previous = c->current;
  read_all(root, name, counters);
}

bool is_virtual_interface(const SystemRoot& root, const std::string& name) {
  // A device entry decides first, whatever the name. Without one, "wg0" matches a prefix and is
  // not virtual, while "lo" is.
  if (can_stat(root.path("/sys/class/net/" + name + "/device"))) return false;
  for (std::string_view prefix : {"wg", "tun", "ppp", "wwan"})
    if (name.starts_with(prefix)) return false;
  return true;
}

nlohmann::json interface_entry_json(const SystemRoot& root, const std::string& name, const InterfaceCounters& counters,
                                    double elapsed) {
  return {
      {"name", name},
      {"rx_per_s", per_second(counters.rx_bytes, elapsed)},
      {"tx_per_s", per_second(counters.tx_bytes, elapsed)},
      {"rx_total", counters.rx_bytes.current},
      {"tx_total", counters.tx_bytes.current},
      {"virtual", is_virtual_interface(root, name)},
  };
}

}  // namespace orvel::sysmon
