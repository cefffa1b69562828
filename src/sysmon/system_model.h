// The system monitor's model of the computer, made once at start in the system-monitor
// build: processors, memory and swap, the process table, the disks and the network
// interfaces, and the instant of the last rate sample. One breakable lock guards it all.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "orvel/base/breakable_lock.h"
#include "sysmon/cpu_model.h"
#include "sysmon/disk_list.h"
#include "sysmon/memory_info.h"
#include "sysmon/network_table.h"
#include "sysmon/process_table.h"
#include "sysmon/system_root.h"

namespace orvel::sysmon {

struct SystemModel {
  using Clock = std::chrono::steady_clock;

  SystemRoot root;
  CpuModel cpu;
  MemoryFigures memory;
  ProcessTable processes;
  std::vector<DiskEntry> disks;
  InterfaceTable networks;
  Clock::time_point last_sample;

  // Processors (subject to their 200 ms interval) and memory.
  void refresh_cpu_and_memory(std::string_view cpuinfo, Clock::time_point now);
};

struct ModelOptions {
  DiskListOptions disks;
};

// Reads the computer under `root` in full twice, then its interfaces and disks.
SystemModel make_system_model(SystemRoot root, const ModelOptions& options = {});

}  // namespace orvel::sysmon

namespace orvel {

// The managed state of the system-monitor build.
class SystemMonitorState {
 public:
  explicit SystemMonitorState(sysmon::SystemModel model) : m_model(std::move(model)) {}
  base::BreakableLock<sysmon::SystemModel>& model() { return m_model; }

 private:
  base::BreakableLock<sysmon::SystemModel> m_model;
};

}  // namespace orvel
