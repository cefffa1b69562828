#include "sysmon/system_model.h"

#include "orvel/base/mount_table.h"

namespace orvel::sysmon {

void SystemModel::refresh_cpu_and_memory(std::string_view cpuinfo, Clock::time_point now) {
  cpu.refresh(root, cpuinfo, now);
  if (auto text = read_small(root.path("/proc/meminfo"), 1 << 20)) memory = parse_meminfo(*text);
}

SystemModel make_system_model(SystemRoot root, const ModelOptions& options) {
  SystemModel model;
  model.root = std::move(root);
  const std::string cpuinfo = read_small(model.root.path("/proc/cpuinfo"), 4 << 20).value_or("");
  for (int reading = 0; reading < 2; ++reading) {
    model.refresh_cpu_and_memory(cpuinfo, SystemModel::Clock::now());
    model.processes.refresh(model.root);
  }
  model.networks = read_interfaces(model.root);
  std::vector<base::MountEntry> mounts;
  if (auto text = read_small(model.root.path("/proc/mounts"), 4 << 20)) mounts = base::parse_mount_table(*text);
  model.disks = make_disk_list(model.root, mounts, options.disks);
  model.last_sample = SystemModel::Clock::now();
  return model;
}

}  // namespace orvel::sysmon
