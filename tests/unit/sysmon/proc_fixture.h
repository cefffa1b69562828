// Writing processes into a fixture /proc: the files the process table reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixture_tree.h"

namespace orvel::sysmon::testing_support {

struct FakeProcess {
  uint32_t pid = 0;
  uint32_t ppid = 1;
  std::string name = "proc";
  char state = 'S';
  uint64_t flags = 0;
  uint64_t utime = 0;
  uint64_t stime = 0;
  uint64_t start_ticks = 1000;
  uint64_t vsize = 4096 * 100;
  uint64_t rss_pages = 10;
  uint32_t uid = 1000;
  std::vector<std::string> args = {"/usr/bin/proc"};
  std::string exe = "/usr/bin/proc";
  uint64_t read_bytes = 0;
  uint64_t write_bytes = 0;
  std::vector<uint32_t> threads;
};

// A /proc/PID/stat line: fields 1 to 52 as the kernel writes them.
inline std::string stat_line(const FakeProcess& p) {
  std::string line = std::to_string(p.pid) + " (" + p.name + ") " + p.state + " " + std::to_string(p.ppid) +
                     " 0 0 0 -1 " + std::to_string(p.flags) + " 0 0 0 0 " + std::to_string(p.utime) + " " +
                     std::to_string(p.stime) + " 0 0 20 0 1 0 " + std::to_string(p.start_ticks) + " " +
                     std::to_string(p.vsize) + " " + std::to_string(p.rss_pages);
  for (int field = 25; field <= 52; ++field) line += " 0";
  return line + "\n";
}

inline void write_process(const FixtureTree& tree, const FakeProcess& p) {
  const std::string dir = "/proc/" + std::to_string(p.pid);
  tree.write(dir + "/stat", stat_line(p));
  tree.write(dir + "/io", "rchar: 1\nwchar: 2\nread_bytes: " + std::to_string(p.read_bytes) +
                              "\nwrite_bytes: " + std::to_string(p.write_bytes) + "\n");
  const std::string uid = std::to_string(p.uid);
  tree.write(dir + "/status", "Name:\t" + p.name + "\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n");
  std::string cmdline;
  for (const auto& arg : p.args) cmdline += arg + '\0';
  tree.write(dir + "/cmdline", cmdline);
  tree.remove(dir + "/exe");
  if (!p.exe.empty()) tree.link(dir + "/exe", p.exe);
  tree.mkdir(dir + "/task/" + std::to_string(p.pid));
  for (uint32_t tid : p.threads) tree.mkdir(dir + "/task/" + std::to_string(tid));
}

// The aggregate line of /proc/stat with `ticks` in all, over `cpus` processors.
inline void write_cpu_ticks(const FixtureTree& tree, uint64_t ticks, int cpus) {
  std::string text = "cpu " + std::to_string(ticks) + " 0 0 0 0 0 0 0 0 0\n";
  for (int i = 0; i < cpus; ++i) text += "cpu" + std::to_string(i) + " " + std::to_string(ticks / cpus) + " 0 0 0\n";
  tree.write("/proc/stat", text + "btime 1700000000\n");
}

}  // namespace orvel::sysmon::testing_support
