// Waiting for a condition outside the page (the X server's view of a window, a child
// process, a file) to come true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace e2e {

// Polls `ok` every 50 ms for up to `timeout`; whether it came true.
inline bool eventually(const std::function<bool()>& ok,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!ok()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace e2e
