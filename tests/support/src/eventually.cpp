#include "orvel/test_support/eventually.h"

#include <thread>

namespace orvel::test_support {

bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit, std::chrono::milliseconds poll) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ok()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace orvel::test_support
