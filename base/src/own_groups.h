// Internal: the children that lead process groups of their own while they run. When this
// process exits, each such group still running is ended (SIGKILL), so that nothing a
// child with a time-out started outlives the application.
#pragma once

#include <sys/types.h>

#include "reaper.h"

namespace orvel::base::detail {

// Records `pid`, an unreaped child of this process that leads its own group.
void track_own_group(pid_t pid);

// reap_now for such a child. Its reap and the end of its record happen under the lock
// that the exit handler holds while it signals the groups, so the handler never signals
// a group whose leader was reaped: the number could name another group by then.
ReapState reap_group_leader(pid_t pid, int& status);

}  // namespace orvel::base::detail
