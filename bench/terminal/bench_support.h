// Helpers shared by the terminal benchmarks: a scratch folder, scripts used as the
// session's program, a bare pseudo-terminal running the same script, and statistics.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "orvel/base/process.h"
#include "terminal/pseudo_terminal.h"

namespace orvel::bench {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return m_path; }
  // Writes an executable /bin/sh script and returns its path.
  std::string script(const std::string& name, const std::string& body) const;

 private:
  std::string m_path;
};

// A script running on a pair opened here, read and written directly: the pseudo-terminal
// with nothing of ours in between.
struct BarePty {
  terminal::PtyPair pair;
  std::unique_ptr<base::ChildProcess> child;
};
BarePty start_bare(const std::string& program, terminal::PtySize size);

double seconds_since(std::chrono::steady_clock::time_point start);
double percentile(std::vector<double> values, double p);  // p in [0, 100]
[[noreturn]] void die(const std::string& message);

}  // namespace orvel::bench
