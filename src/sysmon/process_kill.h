// Ending a process, or a process with all its descendants, from the process list. Only
// processes that are still the ones the page was shown are signalled: a pid whose start
// time changed since is left alone, and each process is reached through a pidfd opened
// after the refresh, its start time checked on it first.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "orvel/base/result.h"
#include "sysmon/process_table.h"
#include "sysmon/system_root.h"

namespace orvel::sysmon {

inline constexpr std::string_view kCannotEndError = "this process cannot be ended";

struct KillOutcome {
  size_t asked = 0;  // pids in the list to end
  size_t ended = 0;  // of them, the ones a signal reached
};

// Sends the end signals to the process of one entry; true when one was delivered.
using EntrySignaller = std::function<bool(const ProcessEntry&)>;

// SIGTERM, or SIGKILL when that cannot be sent, to the process that `entry` describes (a
// thread's entry: its process), through a pidfd, only when its start time still matches.
bool signal_entry(const SystemRoot& root, const ProcessEntry& entry);

// The start time (clock ticks after boot) of every pid of a table as the page was shown
// it, before the kill's own refresh.
using ShownStarts = std::unordered_map<uint32_t, uint64_t>;
ShownStarts shown_starts(const ProcessTable& table);

// The pids to end: the target, then (with `tree`) its descendants breadth-first, threads
// included, never `self`. A pid that another process has taken since the page was shown
// (its start time differs from `shown`'s) is listed but not walked into: its children are
// that other process's.
std::vector<uint32_t> kill_list(const ProcessTable& table, uint32_t target, bool tree, uint32_t self,
                                const ShownStarts& shown = {});

// Refuses pids below 5, `self`, the parent of `self`, and threads of either; then signals
// the list from its end back to the target, leaving out every pid taken since the page
// was shown. A pid the page was not shown is judged by the table alone.
ov::Result<KillOutcome> end_processes(const SystemRoot& root, const ProcessTable& table, uint32_t target, bool tree,
                                      uint32_t self, const EntrySignaller& signaller, const ShownStarts& shown = {});

// sysmon_kill on the model's table, which holds what the page was shown: keeps its start
// times, refreshes it (threads listed), then ends the target.
ov::Result<KillOutcome> refresh_and_end(const SystemRoot& root, ProcessTable& table, uint32_t target, bool tree,
                                        uint32_t self, const EntrySignaller& signaller);

}  // namespace orvel::sysmon
