// Waiting for a condition that comes true on its own time (a child process, a file, a
// window on the X server) instead of sleeping for a fixed while.
#pragma once

#include <chrono>
#include <functional>

namespace orvel::test_support {

// Polls `ok` every `poll` until it holds or `limit` has passed; whether it came true. The
// limit is generous: it only ends a wait for something that never happens.
bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                std::chrono::milliseconds poll = std::chrono::milliseconds(50));

}  // namespace orvel::test_support
