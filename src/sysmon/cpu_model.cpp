/*
 * Turns the kernel's cumulative tick counters into usage by comparing two readings. refresh() has
 * read_ticks() read /proc/stat if the last reading is old enough, then fills in brand and
 * frequency, matching cores to /proc/cpuinfo by processor number. The parsers hold no state;
 * CpuModel keeps the previous ticks and core figures that the next reading is compared with.
 */
#include "sysmon/cpu_model.h"

#include <cmath>
#include <set>

#include "orvel/base/text.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

// user nice system idle iowait irq softirq steal [guest guest_nice]: guest time is
// already counted in user and nice.
std::optional<CpuTicks> parse_ticks(const std::vector<std::string_view>& fields) {
  // The name and four counters are the least accepted; later ones stay 0 when missing. For "cpu 10
  // 0 5 80 5" the total is 100 and busy is 100 - 80 - 5 = 15, as waiting for I/O counts as idle.
  if (fields.size() < 5) return std::nullopt;
  uint64_t values[8] = {};
  for (size_t i = 0; i < 8 && i + 1 < fields.size(); ++i) {
    auto v = parse_u64(fields[i + 1]);
    if (!v) return std::nullopt;
    values[i] = *v;
  }
  CpuTicks ticks;
  for (uint64_t v : values) ticks.total += v;
  ticks.busy = ticks.total - values[3] - values[4];
  return ticks;
}

std::string_view after_colon(std::string_view line) {
  size_t colon = line.find(':');
  return base::trim_ascii_blanks(colon == std::string_view::npos ? line : line.substr(colon + 1));
}

}  // namespace

ProcStat parse_proc_stat(std::string_view text) {
  ProcStat stat;
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with("cpu")) {
      auto fields = split_fields(line);
      if (fields.empty()) continue;
      auto ticks = parse_ticks(fields);
      if (!ticks) continue;
      if (fields[0] == "cpu") {
        stat.all = *ticks;
      } else if (auto n = parse_u32(fields[0].substr(3)); n && fields[0].size() > 3 && fields[0][3] != '+') {
        stat.cores.emplace_back(*n, *ticks);
      }
    } else if (line.starts_with("btime")) {
      auto fields = split_fields(line);
      if (fields.size() >= 2 && fields[0] == "btime") stat.boot_time = parse_u64(fields[1]);
    }
  }
  return stat;
}

float busy_percent(const CpuTicks& before, const CpuTicks& now) {
  // From 15 of 100 to 40 of 200 ticks is 25 of 100, so 25 percent. A counter that ran backwards
  // counts as no change, and the cap below keeps the result at 100 or less.
  uint64_t total = saturating_sub(now.total, before.total);
  if (total == 0) return 0;
  uint64_t busy = std::min(saturating_sub(now.busy, before.busy), total);
  return static_cast<float>(static_cast<double>(busy) * 100.0 / static_cast<double>(total));
}

std::map<unsigned, CpuInfoEntry> parse_cpuinfo(std::string_view text) {
  std::map<unsigned, CpuInfoEntry> entries;
  std::optional<unsigned> current;
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with("processor")) {
      // A number that does not parse clears `current`, so the lines after it are not credited to
      // the processor before.
      current = parse_u32(after_colon(line));
      if (current) entries[*current];
    } else if (current && line.starts_with("model name")) {
      entries[*current].brand = std::string(after_colon(line));
    } else if (current && line.starts_with("cpu MHz")) {
      entries[*current].mhz = parse_f64_trimmed(after_colon(line));
    }
  }
  return entries;
}

size_t count_physical_cores(std::string_view cpuinfo) {
  std::set<std::pair<std::string, std::string>> seen;
  std::string processor, core, package;
  // Ends one processor's block. Hyperthreads share a core id and physical id and fall together in
  // the set: four processors with core ids 0, 1, 0, 1 in package 0 give 2. The marker in place of
  // a package keeps processor numbers apart from real pairs.
  auto close_block = [&] {
    if (!core.empty() && !package.empty())
      seen.emplace(core, package);
    else if (!processor.empty())
      seen.emplace(processor, std::string("\x01processor"));
    processor.clear();
    core.clear();
    package.clear();
  };
  for (std::string_view line : split_lines(cpuinfo)) {
    if (line.empty()) {
      close_block();
    } else if (line.starts_with("processor")) {
      processor = after_colon(line);
    } else if (line.starts_with("core id")) {
      core = after_colon(line);
    } else if (line.starts_with("physical id")) {
      package = after_colon(line);
    }
  }
  close_block();
  return seen.size();
}

void CpuModel::read_ticks(const SystemRoot& root) {
  auto text = read_small(root.path("/proc/stat"), 1 << 20);
  if (!text) return;
  ProcStat stat = parse_proc_stat(*text);
  // refresh() sets m_last_read only after this returns, so it is still empty on the first call,
  // when there is nothing to compare with and usage stays 0.
  const bool first = !m_last_read.has_value();
  m_usage = first ? 0 : busy_percent(m_all, stat.all);
  m_all = stat.all;
  std::map<unsigned, CpuTicks> ticks;
  std::vector<CoreFigures> cores;
  for (const auto& [number, now] : stat.cores) {
    CoreFigures figures{.number = number};
    if (auto before = m_core_ticks.find(number); before != m_core_ticks.end() && !first)
      figures.usage = busy_percent(before->second, now);
    ticks[number] = now;
    cores.push_back(std::move(figures));
  }
  // Replacing the map drops cores that went offline; one that returns starts at 0 again instead of
  // being measured against old ticks.
  m_core_ticks = std::move(ticks);
  // Frequencies and brands are filled in by refresh().
  for (auto& core : cores)
    for (const auto& old : m_cores)
      if (old.number == core.number) {
        core.mhz = old.mhz;
        core.brand = old.brand;
      }
  m_cores = std::move(cores);
}

void CpuModel::refresh(const SystemRoot& root, std::string_view cpuinfo, Clock::time_point now) {
  if (!m_last_read || now - *m_last_read > std::chrono::milliseconds(200)) {
    read_ticks(root);
    m_last_read = now;
  }
  auto info = parse_cpuinfo(cpuinfo);
  for (auto& core : m_cores) {
    auto entry = info.find(core.number);
    if (entry != info.end() && core.brand.empty()) core.brand = entry->second.brand;
    std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(core.number) + "/cpufreq/";
    auto khz = read_small(root.path(dir + "scaling_cur_freq"), 64);
    if (khz && parse_u64(base::trim_ascii_blanks(*khz))) {
      core.mhz = *parse_u64(base::trim_ascii_blanks(*khz)) / 1000;
    } else if (entry != info.end() && entry->second.mhz && std::isfinite(*entry->second.mhz) &&
               *entry->second.mhz >= 0) {
      // A NaN or infinite double has no defined conversion to an integer, hence the checks before;
      // the fraction is cut, 2394.9 to 2394.
      core.mhz = static_cast<uint64_t>(*entry->second.mhz);
    }
  }
}

}  // namespace orvel::sysmon
