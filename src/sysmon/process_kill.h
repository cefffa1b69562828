// Ending a process, or a process with all its descendants, from the process list. Only
// processes that are still the ones the table saw are signalled: each is reached through
// a pidfd opened after the refresh, and its start time is checked on it first.
#pragma once

#include <cstdint>
#include <functional>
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

// The pids to end: the target, then (with `tree`) its descendants breadth-first, threads
// included, never `self`.
std::vector<uint32_t> kill_list(const ProcessTable& table, uint32_t target, bool tree, uint32_t self);

// Refuses pids below 5, `self`, the parent of `self`, and threads of either; then signals
// the list from its end back to the target.
ov::Result<KillOutcome> end_processes(const SystemRoot& root, const ProcessTable& table, uint32_t target, bool tree,
                                      uint32_t self, const EntrySignaller& signaller);

}  // namespace orvel::sysmon
