// Threads that setup cannot go on without.
#pragma once

#include <functional>

namespace orvel {

// Starts `body` on a detached thread. A thread the system refuses stops the process with
// "failed to spawn thread" on standard error and exit status 101, the status of a failed
// start.
void start_setup_thread(std::move_only_function<void()> body);

}  // namespace orvel
