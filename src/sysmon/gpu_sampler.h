// The graphics sampler: a thread that probes the adapters every 2.5 s and keeps the
// latest sample, so that a page call only copies it and never waits for nvidia-smi.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "orvel/base/breakable_lock.h"
#include "orvel/base/thread.h"
#include "sysmon/gpu_probe.h"
#include "sysmon/system_root.h"

namespace orvel::sysmon {

// Starts `body` on a detached thread, or fails when the system refused the thread.
using ThreadStarter = std::function<ov::Status(std::function<void()> body)>;

struct GpuSamplerOptions {
  SystemRoot root;
  GpuProbeOptions probe;
  std::chrono::nanoseconds period = std::chrono::milliseconds(2500);
  ThreadStarter start_thread = [](std::function<void()> body) { return base::start_thread(std::move(body)); };
};

class GpuSampler {
 public:
  explicit GpuSampler(GpuSamplerOptions options);
  // The thread ends after its current round.
  ~GpuSampler();
  GpuSampler(const GpuSampler&) = delete;
  GpuSampler& operator=(const GpuSampler&) = delete;

  // Gives the cache its first value (no adapters, no process loads, no time) once, and
  // starts the sampler thread unless it runs already. A thread the system refused is
  // tried again at the next call.
  void start_once();
  // A copy of the latest sample; {"gpus": []} when the cache's lock is broken.
  nlohmann::json latest();

  // The process's one sampler.
  static GpuSampler& shared();

 private:
  struct Core {
    GpuSamplerOptions options;
    base::BreakableLock<nlohmann::json> cache;
    std::atomic<bool> stopped = false;
    explicit Core(GpuSamplerOptions o) : options(std::move(o)) {}
  };
  static void run(std::shared_ptr<Core> core);

  std::shared_ptr<Core> m_core;
  std::mutex m_start_mutex;
  bool m_initialised = false;  // guarded by m_start_mutex
  bool m_running = false;      // guarded by m_start_mutex
};

}  // namespace orvel::sysmon
