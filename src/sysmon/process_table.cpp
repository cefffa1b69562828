#include "sysmon/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "orvel/base/sys_dir.h"
#include "orvel/base/text.h"
#include "orvel/base/unique_fd.h"
#include "sysmon/cpu_model.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

constexpr uint64_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
constexpr size_t kCmdlineCap = 256 * 1024;

// Reads a file of a /proc entry into `out` (at most `cap` bytes). The kernel's files need
// no size check; the descriptor is opened without blocking, so a fixture tree's FIFO
// reads as empty.
bool read_at(int dir_fd, const char* name, std::string& out, size_t cap) {
  base::UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  out.clear();
  char buffer[8192];
  while (out.size() < cap) {
    auto n = base::sys::read_some(fd.get(), std::span(buffer, std::min(sizeof buffer, cap - out.size())));
    if (!n) return false;
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  return true;
}

// A listing of the folder `name` under `dir_fd`; an empty one when it cannot be opened.
base::sys::Dir listing_at(int dir_fd, const char* name) {
  return base::sys::open_dir_at(dir_fd, name).value_or(base::sys::Dir());
}

std::optional<std::string> read_link_at(int dir_fd, const char* name) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlinkat(dir_fd, name, buffer, sizeof buffer);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

std::optional<uint32_t> pid_of_name(const char* name) {
  if (name[0] < '1' || name[0] > '9') return std::nullopt;
  return parse_u32(name);
}

// Whole seconds of /proc/uptime.
uint64_t read_uptime(const SystemRoot& root) {
  auto text = read_small(root.path("/proc/uptime"), 256);
  if (!text) return 0;
  std::string_view whole = *text;
  whole = whole.substr(0, whole.find('.'));
  return parse_u64(base::trim_ascii_blanks(whole)).value_or(0);
}

}  // namespace

std::optional<StatFields> parse_stat(std::string_view text) {
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  StatFields stat;
  stat.name = std::string(text.substr(open + 1, close - open - 1));
  auto fields = split_fields(text.substr(close + 1));
  // state is field 3 of the file, the first after the name.
  if (fields.size() < 22 || fields[0].empty()) return std::nullopt;
  auto number = [&](size_t file_field) { return parse_u64(fields[file_field - 3]); };
  auto ppid = number(4), flags = number(9), utime = number(14), stime = number(15), start = number(22),
       vsize = number(23);
  auto rss = parse_i64(fields[24 - 3]);
  if (!ppid || !flags || !utime || !stime || !start || !vsize || !rss) return std::nullopt;
  stat.state = fields[0][0];
  stat.ppid = static_cast<uint32_t>(std::min<uint64_t>(*ppid, UINT32_MAX));
  stat.flags = *flags;
  stat.cpu_ticks = *utime + *stime;
  stat.start_ticks = *start;
  stat.vsize = *vsize;
  stat.rss_pages = *rss > 0 ? static_cast<uint64_t>(*rss) : 0;
  return stat;
}

std::optional<uint32_t> parse_status_uid(std::string_view text) {
  auto rest = value_after_prefix(text, "Uid:");
  if (!rest) return std::nullopt;
  auto fields = split_fields(*rest);
  if (fields.empty()) return std::nullopt;
  return parse_u32(fields[0]);
}

std::pair<uint64_t, uint64_t> parse_io(std::string_view text) {
  uint64_t read = 0, written = 0;
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with("read_bytes:")) read = parse_u64(base::trim_ascii_blanks(line.substr(11))).value_or(0);
    if (line.starts_with("write_bytes:")) written = parse_u64(base::trim_ascii_blanks(line.substr(12))).value_or(0);
  }
  return {read, written};
}

std::vector<std::string> parse_cmdline(std::string_view text) {
  std::vector<std::string> args;
  while (!text.empty()) {
    size_t nul = text.find('\0');
    args.emplace_back(text.substr(0, nul));
    if (nul == std::string_view::npos) break;
    text.remove_prefix(nul + 1);
  }
  return args;
}

std::optional<uint64_t> read_start_ticks(const SystemRoot& root, uint32_t pid) {
  auto text = read_small(root.path("/proc/" + std::to_string(pid) + "/stat"), 4096);
  if (!text) return std::nullopt;
  auto stat = parse_stat(*text);
  if (!stat) return std::nullopt;
  return stat->start_ticks;
}

const ProcessEntry* ProcessTable::find(uint32_t pid) const {
  auto it = m_index.find(pid);
  return it == m_index.end() ? nullptr : &m_entries[it->second];
}

void ProcessTable::refresh(const SystemRoot& root, Threads threads) {
  static const long ticks_per_second = std::max(1L, ::sysconf(_SC_CLK_TCK));
  static const long page_size = std::max(1L, ::sysconf(_SC_PAGESIZE));

  // The time base of the CPU figures: ticks of all processors since the previous refresh.
  std::optional<uint64_t> total_ticks;
  uint64_t boot_time = 0;
  if (auto text = read_small(root.path("/proc/stat"), 1 << 20)) {
    ProcStat stat = parse_proc_stat(*text);
    if (stat.all.total > 0) total_ticks = stat.all.total;
    m_processors = std::max<unsigned>(1, static_cast<unsigned>(stat.cores.size()));
    boot_time = stat.boot_time.value_or(0);
  }
  // Wall-clock ticks that passed, per processor. Under one tick, no figure is worth
  // reporting.
  double wall_ticks = 0;
  if (total_ticks && m_total_ticks && *total_ticks > *m_total_ticks)
    wall_ticks = static_cast<double>(*total_ticks - *m_total_ticks) / m_processors;
  const uint64_t uptime = read_uptime(root);

  std::vector<ProcessEntry> next;
  next.reserve(m_entries.size() + 64);
  base::UniqueFd proc_fd(::open(root.path("/proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The kernel lists processes by pid; a fixture tree's folder may not.
  std::vector<uint32_t> pids;
  if (proc_fd) {
    base::sys::Dir proc_dir = listing_at(proc_fd.get(), ".");
    while (const dirent* item = proc_dir.next())
      if (auto pid = pid_of_name(item->d_name)) pids.push_back(*pid);
    if (!std::is_sorted(pids.begin(), pids.end())) std::sort(pids.begin(), pids.end());
  }
  std::string text;
  for (const uint32_t pid : pids) {
    base::UniqueFd dir(::openat(proc_fd.get(), std::to_string(pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || !read_at(dir.get(), "stat", text, 4096)) continue;  // ended meanwhile
    auto stat = parse_stat(text);
    if (!stat) continue;

    const ProcessEntry* old = find(pid);
    const bool known = old && old->kind != ThreadKind::User && old->start_ticks == stat->start_ticks;
    ProcessEntry entry = known ? std::move(m_entries[m_index[pid]]) : ProcessEntry{};
    entry.pid = pid;
    entry.name = std::move(stat->name);
    entry.parent = stat->ppid == 0 ? std::nullopt : std::optional<uint32_t>(stat->ppid);
    entry.state = stat->state;
    entry.kind = (stat->flags & kKernelThreadFlag) ? ThreadKind::Kernel : ThreadKind::None;
    entry.start_ticks = stat->start_ticks;
    const uint64_t started_after_boot = stat->start_ticks / static_cast<uint64_t>(ticks_per_second);
    entry.start_time = boot_time + started_after_boot;
    entry.run_time = saturating_sub(uptime, started_after_boot);
    entry.memory = saturating_mul(stat->rss_pages, static_cast<uint64_t>(page_size));
    entry.virtual_memory = stat->vsize;

    if (known && wall_ticks >= 1) {
      double percent = static_cast<double>(saturating_sub(stat->cpu_ticks, entry.cpu_ticks)) * 100.0 / wall_ticks;
      entry.cpu = static_cast<float>(std::clamp(percent, 0.0, 100.0 * m_processors));
    } else {
      entry.cpu = 0;
    }
    entry.cpu_ticks = stat->cpu_ticks;

    auto [read_total, written_total] =
        read_at(dir.get(), "io", text, 4096) ? parse_io(text) : std::pair<uint64_t, uint64_t>{0, 0};
    // A process new to the table did all its I/O since the previous refresh.
    entry.read_bytes = known ? saturating_sub(read_total, entry.read_total) : read_total;
    entry.written_bytes = known ? saturating_sub(written_total, entry.written_total) : written_total;
    entry.read_total = read_total;
    entry.written_total = written_total;

    // The user, the command line and the executable as they are now: a process may have
    // run another program or changed its user since the previous refresh. A status or
    // command line that cannot be read now (the process is ending) leaves what was read
    // before; an executable that cannot be read now is none.
    if (read_at(dir.get(), "status", text, 16384)) entry.uid = parse_status_uid(text);
    if (entry.kind != ThreadKind::Kernel) {
      if (read_at(dir.get(), "cmdline", text, kCmdlineCap)) entry.cmd = parse_cmdline(text);
      entry.exe = read_link_at(dir.get(), "exe");
    }

    const uint32_t process = entry.pid;
    const uint64_t process_start = entry.start_ticks;
    const bool kernel = entry.kind == ThreadKind::Kernel;
    std::string process_name = kernel ? std::string() : entry.name;
    next.push_back(std::move(entry));
    if (kernel || threads == Threads::Skipped) continue;

    // Further threads of the process: entries of their own, with the process as parent.
    base::sys::Dir tasks = listing_at(dir.get(), "task");
    while (const dirent* task = tasks.next()) {
      auto tid = pid_of_name(task->d_name);
      if (!tid || *tid == process) continue;
      ProcessEntry thread;
      thread.pid = *tid;
      thread.parent = process;
      thread.name = process_name;
      thread.start_ticks = process_start;
      thread.kind = ThreadKind::User;
      next.push_back(std::move(thread));
    }
  }

  m_entries = std::move(next);
  m_index.clear();
  m_index.reserve(m_entries.size());
  for (size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(m_entries[i].pid, i);
  if (total_ticks) m_total_ticks = total_ticks;
}

}  // namespace orvel::sysmon
