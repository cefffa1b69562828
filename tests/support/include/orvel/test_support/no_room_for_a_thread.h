// While a NoRoomForAThread lives, the process has too little address space left for a new
// thread's stack, so the system refuses a thread start that needs a fresh one.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "orvel/base/thread.h"

namespace orvel::test_support {

class NoRoomForAThread {
 public:
  NoRoomForAThread() {
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own mappings would starve first
    ::getrlimit(RLIMIT_AS, &m_saved);
    std::ifstream status("/proc/self/status");
    uint64_t kib = 0;
    for (std::string key; status >> key;)
      if (key == "VmSize:" && status >> kib) break;
    rlimit tight = m_saved;
    tight.rlim_cur = kib * 1024 + 2 * 1024 * 1024;  // far less than a thread's 8 MiB stack
    m_capped = ::setrlimit(RLIMIT_AS, &tight) == 0;
#endif
  }
  ~NoRoomForAThread() {
    if (m_capped) ::setrlimit(RLIMIT_AS, &m_saved);
  }
  NoRoomForAThread(const NoRoomForAThread&) = delete;
  NoRoomForAThread& operator=(const NoRoomForAThread&) = delete;

  // Whether a thread start is refused now; not when the stack of an ended thread is
  // there to be reused.
  bool refuses() const {
    return m_capped && !base::start_thread([] {});
  }

 private:
  rlimit m_saved{};
  bool m_capped = false;
};

}  // namespace orvel::test_support
