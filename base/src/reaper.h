// Internal: the one thread that reaps children nobody waits for any more.
#pragma once

#include <sys/types.h>

#include "orvel/base/process.h"
#include "orvel/base/unique_fd.h"

namespace orvel::base::detail {

// Takes over `pid` (an unreaped child of this process) and its pidfd; the reaper
// thread reaps it by pid once the pidfd reports its end. `group` says whether it leads a
// process group of its own.
void hand_to_reaper(pid_t pid, UniqueFd pidfd, Group group);

enum class ReapState {
  Running,  // not ended yet
  Reaped,   // reaped now; `status` holds its wait status
  Gone,     // nothing to reap under that pid (ECHILD): its status is lost
  Failed,   // waitpid failed otherwise; errno tells why
};
// waitpid(pid) without blocking.
ReapState reap_now(pid_t pid, int& status);

}  // namespace orvel::base::detail
