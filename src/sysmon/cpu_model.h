// The processors: usage from the kernel's tick counters in /proc/stat, frequency from
// cpufreq (or /proc/cpuinfo), brand from /proc/cpuinfo, and the count of physical cores.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

// Ticks spent busy and in all, of one processor or of all together.
struct CpuTicks {
  uint64_t busy = 0;
  uint64_t total = 0;
};

struct ProcStat {
  CpuTicks all;
  // One per "cpuN" line, in the kernel's order, with N.
  std::vector<std::pair<unsigned, CpuTicks>> cores;
  std::optional<uint64_t> boot_time;  // "btime", Unix seconds
};

ProcStat parse_proc_stat(std::string_view text);

// Percent busy between two readings; 0 when no tick passed.
float busy_percent(const CpuTicks& before, const CpuTicks& now);

// What /proc/cpuinfo says of each processor, by its number.
struct CpuInfoEntry {
  std::string brand;          // "model name"
  std::optional<double> mhz;  // "cpu MHz"
};
std::map<unsigned, CpuInfoEntry> parse_cpuinfo(std::string_view text);

// Distinct (core id, physical id) pairs, or processor numbers for blocks without them.
size_t count_physical_cores(std::string_view cpuinfo);

struct CoreFigures {
  unsigned number = 0;
  float usage = 0;
  uint64_t mhz = 0;
  std::string brand;
};

class CpuModel {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the tick counters when more than 200 ms have passed since the last reading
  // (usage stays as it was otherwise), and the frequencies every time. `cpuinfo` is the
  // text of /proc/cpuinfo (empty when unreadable).
  void refresh(const SystemRoot& root, std::string_view cpuinfo, Clock::time_point now);

  float usage() const { return m_usage; }
  // MHz for all processors together; 0: not known.
  uint64_t overall_mhz() const { return 0; }
  const std::vector<CoreFigures>& cores() const { return m_cores; }

 private:
  void read_ticks(const SystemRoot& root);

  std::optional<Clock::time_point> m_last_read;
  CpuTicks m_all;
  std::map<unsigned, CpuTicks> m_core_ticks;
  float m_usage = 0;
  std::vector<CoreFigures> m_cores;
};

}  // namespace orvel::sysmon
