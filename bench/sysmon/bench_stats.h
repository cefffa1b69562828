// Timing helpers of the system-monitor benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvel::bench {

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  // Without this, an empty list would be indexed at 0, where it has no element.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // An even count gives the upper of the two middle values, with no averaging: 1, 2, 3, 4 gives 3.
  return values[values.size() / 2];
}

inline double maximum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

[[noreturn]] inline void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

}  // namespace orvel::bench
