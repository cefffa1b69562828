// The task runtime for asynchronous commands and its pool for blocking work.
#pragma once

#include <functional>

namespace ov {

// Runs `fn` as a task of the runtime's workers.
void spawn_task(std::function<void()> fn);
// Runs `fn` on the blocking pool, which grows as blocking work needs threads.
void spawn_blocking(std::function<void()> fn);

}  // namespace ov
