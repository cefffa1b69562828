#include "main/setup_thread.h"

#include <cstdlib>

#include "orvel/base/log.h"
#include "orvel/base/thread.h"

namespace orvel {

void start_setup_thread(std::move_only_function<void()> body) {
  if (auto started = base::start_thread(std::move(body))) return;
  base::log_line("failed to spawn thread");
  // Without running exit handlers: the threads started so far still run.
  std::_Exit(101);
}

}  // namespace orvel
