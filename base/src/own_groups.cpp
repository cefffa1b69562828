#include "own_groups.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace orvel::base::detail {
namespace {

struct OwnGroups {
  std::mutex mutex;
  std::vector<pid_t> leaders;  // unreaped; guarded by mutex
};

OwnGroups& own_groups() {
  // Never destroyed: the exit handler runs after static objects may have gone.
  static auto* groups = new OwnGroups;
  return *groups;
}

void end_own_groups() {
  OwnGroups& groups = own_groups();
  std::lock_guard lock(groups.mutex);
  for (pid_t leader : groups.leaders) ::kill(-leader, SIGKILL);
}

}  // namespace

void track_own_group(pid_t pid) {
  static std::once_flag handler;
  std::call_once(handler, [] { std::atexit(end_own_groups); });
  OwnGroups& groups = own_groups();
  std::lock_guard lock(groups.mutex);
  groups.leaders.push_back(pid);
}

ReapState reap_group_leader(pid_t pid, int& status) {
  OwnGroups& groups = own_groups();
  std::lock_guard lock(groups.mutex);
  const ReapState state = reap_now(pid, status);
  if (state == ReapState::Reaped || state == ReapState::Gone) std::erase(groups.leaders, pid);
  return state;
}

}  // namespace orvel::base::detail
