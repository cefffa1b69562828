// Children that ended and were never reaped, as /proc shows them.
#pragma once

#include <sys/types.h>

namespace orvel::test_support {

// The number of processes whose parent is `parent` and whose state is Z.
int zombie_children(pid_t parent);

// Whether `pid` is a zombie (ended, not yet reaped); false when it is gone or runs.
bool is_zombie(pid_t pid);

}  // namespace orvel::test_support
