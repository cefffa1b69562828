/*
 * Reads the wanted lines of /proc/meminfo in one pass, then fills the figures, with 0 for values
 * the text lacks and an estimate for missing available memory.
 */
#include "sysmon/memory_info.h"

#include <algorithm>
#include <optional>

#include "sysmon/text_fields.h"

namespace orvel::sysmon {

MemoryFigures parse_meminfo(std::string_view text) {
  std::optional<uint64_t> total, available, free, buffers, cached, swap_total, swap_free;
  for (std::string_view line : split_lines(text)) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    auto fields = split_fields(line.substr(colon + 1));
    if (fields.empty()) continue;
    auto kb = parse_u64(fields[0]);
    if (!kb) continue;
    // Caps at the top of the range instead of wrapping; 2048 kB gives 2097152.
    uint64_t bytes = saturating_mul(*kb, 1024);
    if (key == "MemTotal")
      total = bytes;
    else if (key == "MemAvailable")
      available = bytes;
    else if (key == "MemFree")
      free = bytes;
    else if (key == "Buffers")
      buffers = bytes;
    else if (key == "Cached")
      cached = bytes;
    else if (key == "SwapTotal")
      swap_total = bytes;
    else if (key == "SwapFree")
      swap_free = bytes;
  }
  MemoryFigures figures;
  figures.total = total.value_or(0);
  if (available) {
    figures.available = *available;
  } else {
    // Adds up without wrapping and never claims more than the total: free 300, buffers 50 and
    // cached 400 of a total of 700 give 700, not 750. With no total this gives 0.
    uint64_t sum = free.value_or(0);
    for (uint64_t part : {buffers.value_or(0), cached.value_or(0)})
      sum = sum > UINT64_MAX - part ? UINT64_MAX : sum + part;
    figures.available = std::min(sum, figures.total);
  }
  figures.swap_total = swap_total.value_or(0);
  figures.swap_free = swap_free.value_or(0);
  return figures;
}

}  // namespace orvel::sysmon
