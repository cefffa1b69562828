// A pseudo-terminal pair: the master side we keep, the slave side the shell gets.
#pragma once

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"
#include "terminal/spawn_options.h"

namespace orvel::terminal {

struct PtyPair {
  base::UniqueFd master;  // non-blocking, close-on-exec
  base::UniqueFd slave;   // close-on-exec, not our controlling terminal
};

// Opens a pair of the given size (pixel sizes 0).
ov::Result<PtyPair> open_pty(PtySize size);

// Tells the terminal its new size; the kernel signals the foreground job (SIGWINCH).
ov::Status set_pty_size(int master, PtySize size);

}  // namespace orvel::terminal
