#include "sysmon/snapshot.h"

#include <algorithm>

#include "orvel/base/text.h"
#include "sysmon/os_info.h"
#include "sysmon/sensors.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {

nlohmann::json parse_load(std::string_view text) {
  nlohmann::json load = nlohmann::json::array();
  std::string_view rest = base::trim_ascii_blanks(text);
  for (int i = 0; i < 3; ++i) {
    size_t blank = rest.find(' ');
    std::string_view field = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    double value = parse_f64_trimmed(field).value_or(0);
    load.push_back(value);
  }
  return load;
}

uint64_t overall_mhz(uint64_t overall, const std::vector<CoreFigures>& cores) {
  if (overall != 0) return overall;
  if (cores.empty()) return 0;
  uint64_t sum = 0;
  for (const auto& core : cores) sum += core.mhz;
  return sum / cores.size();
}

nlohmann::json take_snapshot(SystemModel& model, SystemModel::Clock::time_point now, const SnapshotOptions& options) {
  const SystemRoot& root = model.root;
  auto cpuinfo = read_small(root.path("/proc/cpuinfo"), 4 << 20);
  model.refresh_cpu_and_memory(cpuinfo.value_or(""), now);

  double elapsed = std::chrono::duration<double>(now - model.last_sample).count();
  elapsed = std::max(elapsed, 0.001);
  model.last_sample = now;
  for (auto& [name, counters] : model.networks) sample_interface(root, name, counters);
  refresh_disk_space(root, model.disks, options.disk_wait);

  const auto& cores = model.cpu.cores();
  nlohmann::json core_rows = nlohmann::json::array();
  for (const auto& core : cores) core_rows.push_back({{"usage", static_cast<double>(core.usage)}, {"mhz", core.mhz}});
  nlohmann::json cpu = {
      {"usage", static_cast<double>(model.cpu.usage())},
      {"brand", cores.empty() ? std::string() : cores.front().brand},
      {"mhz", overall_mhz(model.cpu.overall_mhz(), cores)},
      {"cores", std::move(core_rows)},
      {"physical", cpuinfo ? nlohmann::json(count_physical_cores(*cpuinfo)) : nlohmann::json(nullptr)},
      {"logical", cores.size()},
  };

  const MemoryFigures& m = model.memory;
  nlohmann::json memory = {
      {"total", m.total},
      {"used", saturating_sub(m.total, m.available)},
      {"available", m.available},
      {"swap_total", m.swap_total},
      {"swap_used", saturating_sub(m.swap_total, m.swap_free)},
  };

  nlohmann::json disks = nlohmann::json::array();
  for (const auto& disk : model.disks) disks.push_back(disk_json(disk));
  nlohmann::json networks = nlohmann::json::array();
  for (const auto& [name, counters] : model.networks)
    networks.push_back(interface_entry_json(root, name, counters, elapsed));

  auto loadavg = read_small(root.path("/proc/loadavg"), 4096);
  size_t processes = 0;
  for (const auto& entry : model.processes.entries())
    if (entry.kind != ThreadKind::User) ++processes;

  return {
      {"cpu", std::move(cpu)},
      {"memory", std::move(memory)},
      {"disks", std::move(disks)},
      {"networks", std::move(networks)},
      {"temps", read_temperature_sensors(root)},
      {"load", loadavg ? parse_load(*loadavg) : nlohmann::json::array({0.0, 0.0, 0.0})},
      {"os", os_json(root)},
      {"processes", processes},
  };
}

}  // namespace orvel::sysmon
