// sysmon_snapshot's work on this computer: the model made as at start, then snapshots
// timed one by one, with and without a fresh reading of the processor counters (taken
// only when 200 ms have passed), beside the 5 ms that one poll may take.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_stats.h"
#include "sysmon/snapshot.h"
#include "sysmon/system_model.h"

using namespace std::chrono_literals;
using orvel::bench::median;
using orvel::bench::ms_since;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  auto model = orvel::sysmon::make_system_model(orvel::sysmon::SystemRoot());
  std::vector<double> quick, full;
  size_t bytes = 0;
  for (int i = 0; i < rounds; ++i) {
    // Every fifth round waits out the 200 ms, so the processor counters are read again.
    const bool fresh = i % 5 == 0;
    std::this_thread::sleep_for(fresh ? 210ms : 5ms);
    auto start = std::chrono::steady_clock::now();
    auto snapshot = orvel::sysmon::take_snapshot(model, orvel::sysmon::SystemModel::Clock::now());
    bytes = snapshot.dump().size();
    (fresh ? full : quick).push_back(ms_since(start));
  }
  const double ceiling = 5.0;
  std::printf("snapshot reply: %zu bytes, %zu disks, %zu interfaces, %zu cores\n", bytes, model.disks.size(),
              model.networks.size(), model.cpu.cores().size());
  std::printf("snapshot with processor reading: median %.3f ms, max %.3f ms (%zu runs)\n", median(full),
              orvel::bench::maximum(full), full.size());
  std::printf("snapshot within 200 ms:         median %.3f ms, max %.3f ms (%zu runs)\n", median(quick),
              orvel::bench::maximum(quick), quick.size());
  std::printf("ceiling %.1f ms; median/ceiling %.2f (with reading), %.2f (without)\n", ceiling, median(full) / ceiling,
              median(quick) / ceiling);
  return 0;
}
