#include "sysmon/process_kill.h"

#include <signal.h>

#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "orvel/base/sys.h"

namespace orvel::sysmon {
namespace {

// A pid that does not fit pid_t would turn negative, and kill(-1) reaches every process.
bool fits_pid_t(uint32_t pid) { return pid <= static_cast<uint32_t>(INT_MAX); }

bool is_thread_of(const SystemRoot& root, uint32_t tid, uint32_t process) {
  return can_stat(root.path("/proc/" + std::to_string(process) + "/task/" + std::to_string(tid)));
}

// Whether the entry of `pid` is another process than the one the page was shown.
bool taken_since_shown(const ProcessTable& table, const ShownStarts& shown, uint32_t pid) {
  const auto seen = shown.find(pid);
  if (seen == shown.end()) return false;
  const ProcessEntry* now = table.find(pid);
  return now && now->start_ticks != seen->second;
}

}  // namespace

bool signal_entry(const SystemRoot& root, const ProcessEntry& entry) {
  const bool thread = entry.kind == ThreadKind::User;
  if (thread && !entry.parent) return false;
  const uint32_t process = thread ? *entry.parent : entry.pid;
  if (!fits_pid_t(process) || process == 0) return false;
  auto pidfd = base::sys::pidfd_open(static_cast<pid_t>(process));
  if (!pidfd) return false;
  // The pidfd holds the process it was opened on; it is the one the table saw when it
  // started at the same tick.
  auto start = read_start_ticks(root, process);
  if (!start || *start != entry.start_ticks) return false;
  if (thread && !is_thread_of(root, entry.pid, process)) return false;
  if (base::sys::pidfd_send_signal(pidfd->get(), SIGTERM)) return true;
  return static_cast<bool>(base::sys::pidfd_send_signal(pidfd->get(), SIGKILL));
}

ShownStarts shown_starts(const ProcessTable& table) {
  ShownStarts starts;
  starts.reserve(table.entries().size());
  for (const ProcessEntry& entry : table.entries()) starts.emplace(entry.pid, entry.start_ticks);
  return starts;
}

std::vector<uint32_t> kill_list(const ProcessTable& table, uint32_t target, bool tree, uint32_t self,
                                const ShownStarts& shown) {
  std::vector<uint32_t> list = {target};
  if (!tree) return list;
  std::unordered_map<uint32_t, std::vector<uint32_t>> children;
  for (const ProcessEntry& entry : table.entries())
    if (entry.parent) children[*entry.parent].push_back(entry.pid);
  std::unordered_set<uint32_t> listed = {target};
  for (size_t i = 0; i < list.size(); ++i) {
    if (taken_since_shown(table, shown, list[i])) continue;
    auto found = children.find(list[i]);
    if (found == children.end()) continue;
    for (uint32_t child : found->second)
      if (child != self && listed.insert(child).second) list.push_back(child);
  }
  return list;
}

ov::Result<KillOutcome> end_processes(const SystemRoot& root, const ProcessTable& table, uint32_t target, bool tree,
                                      uint32_t self, const EntrySignaller& signaller, const ShownStarts& shown) {
  std::optional<uint32_t> parent;
  if (const ProcessEntry* own = table.find(self)) parent = own->parent;
  if (target < 5 || target == self || target == parent) return ov::fail(std::string(kCannotEndError));
  // A thread of the shell or of its parent stands for the process itself.
  for (std::optional<uint32_t> protected_pid : {std::optional<uint32_t>(self), parent}) {
    if (!protected_pid) continue;
    const ProcessEntry* entry = table.find(target);
    if ((entry && entry->kind == ThreadKind::User && entry->parent == protected_pid) ||
        is_thread_of(root, target, *protected_pid))
      return ov::fail(std::string(kCannotEndError));
  }
  if (!fits_pid_t(target)) return KillOutcome{1, 0};

  const std::vector<uint32_t> list = kill_list(table, target, tree, self, shown);
  KillOutcome outcome{list.size(), 0};
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const ProcessEntry* entry = table.find(*it);
    if (entry && !taken_since_shown(table, shown, *it) && signaller(*entry)) ++outcome.ended;
  }
  return outcome;
}

ov::Result<KillOutcome> refresh_and_end(const SystemRoot& root, ProcessTable& table, uint32_t target, bool tree,
                                        uint32_t self, const EntrySignaller& signaller) {
  // The refresh would put a process that took a shown pid in that pid's place.
  const ShownStarts shown = shown_starts(table);
  table.refresh(root, Threads::Listed);
  return end_processes(root, table, target, tree, self, signaller, shown);
}

}  // namespace orvel::sysmon
