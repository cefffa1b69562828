// The one way the program starts a thread: detached, and a start the system refuses comes
// back as a failure instead of an exception.
#pragma once

#include <cstddef>
#include <functional>

#include "orvel/base/result.h"

namespace orvel::base {

// Runs `body` on a new detached thread, whose stack is `stack_bytes` long (0: the system's
// default). `body` is destroyed on that thread when it returns. The failure is the text of
// the system's error (os_error_text).
ov::Status start_thread(std::move_only_function<void()> body, size_t stack_bytes = 0);

}  // namespace orvel::base
