// The process table, read from /proc: one entry per process and per kernel thread, and one
// per further thread of a process. Entries are known by pid and start time together, so a
// pid that the kernel hands to a new process starts a new entry instead of inheriting the
// old one's user, command line and CPU baseline.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

enum class ThreadKind { None, Kernel, User };

struct ProcessEntry {
  uint32_t pid = 0;                // a thread's entry carries its thread id
  std::optional<uint32_t> parent;  // a thread's entry has its process
  std::string name;                // the kernel's command name, as bytes
  std::optional<std::string> exe;  // the executable link's target, as bytes
  std::vector<std::string> cmd;    // the arguments, as bytes
  uint64_t memory = 0;             // resident, bytes
  uint64_t virtual_memory = 0;     // bytes
  char state = '?';                // the state letter
  uint64_t start_ticks = 0;        // clock ticks after boot; a thread's entry: its process's
  uint64_t start_time = 0;         // Unix seconds
  uint64_t run_time = 0;           // seconds
  float cpu = 0;                   // percent of one processor since the previous refresh
  uint64_t read_bytes = 0;         // storage I/O since the previous refresh
  uint64_t written_bytes = 0;
  std::optional<uint32_t> uid;  // real user id
  ThreadKind kind = ThreadKind::None;

  // Baselines of the next refresh.
  uint64_t cpu_ticks = 0;
  uint64_t read_total = 0;
  uint64_t written_total = 0;
};

// The fields of /proc/PID/stat this table uses. The command name may hold blanks and ")",
// so the fields are read after the last ")".
struct StatFields {
  std::string name;
  char state = '?';
  uint32_t ppid = 0;
  uint64_t flags = 0;
  uint64_t cpu_ticks = 0;  // utime + stime
  uint64_t start_ticks = 0;
  uint64_t vsize = 0;
  uint64_t rss_pages = 0;
};
std::optional<StatFields> parse_stat(std::string_view text);

// The real user id of a /proc/PID/status text.
std::optional<uint32_t> parse_status_uid(std::string_view text);
// read_bytes and write_bytes of a /proc/PID/io text (0 when missing).
std::pair<uint64_t, uint64_t> parse_io(std::string_view text);
// The arguments of a /proc/PID/cmdline text.
std::vector<std::string> parse_cmdline(std::string_view text);

// The start time, in clock ticks after boot, of process `pid` as /proc shows it now.
std::optional<uint64_t> read_start_ticks(const SystemRoot& root, uint32_t pid);

// Whether a refresh lists the further threads of each process. Only ending a process tree
// needs them; no list or count shows them.
enum class Threads { Listed, Skipped };

class ProcessTable {
 public:
  // Reads every process again: state, times, CPU, memory, I/O, user, command line and
  // executable link, so each entry shows the process as it is now (after an exec or a
  // change of user too). Entries of ended processes are dropped.
  void refresh(const SystemRoot& root, Threads threads = Threads::Skipped);

  const std::vector<ProcessEntry>& entries() const { return m_entries; }
  const ProcessEntry* find(uint32_t pid) const;
  // Logical processors counted at the latest refresh (at least 1).
  unsigned processors() const { return m_processors; }

 private:
  std::vector<ProcessEntry> m_entries;
  std::unordered_map<uint32_t, size_t> m_index;
  std::optional<uint64_t> m_total_ticks;  // all processors together, at the latest refresh
  unsigned m_processors = 1;
};

}  // namespace orvel::sysmon
