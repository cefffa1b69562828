// Memory and swap from /proc/meminfo.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvel::sysmon {

// Bytes (the kernel's kB figures times 1024).
struct MemoryFigures {
  uint64_t total = 0;
  uint64_t available = 0;
  uint64_t swap_total = 0;
  uint64_t swap_free = 0;
};

// A kernel without MemAvailable counts free, buffers and page cache as available.
MemoryFigures parse_meminfo(std::string_view text);

}  // namespace orvel::sysmon
