/*
 * Keeps the newest GPU sample in a cache that a background thread fills and latest() copies. The
 * thread shares ownership of the core, so destroying the sampler only sets a flag and does not
 * wait.
 */
#include "sysmon/gpu_sampler.h"

#include <thread>

namespace orvel::sysmon {

GpuSampler::GpuSampler(GpuSamplerOptions options) : m_core(std::make_shared<Core>(std::move(options))) {}

GpuSampler::~GpuSampler() { m_core->stopped = true; }

GpuSampler& GpuSampler::shared() {
  // Never destroyed: the sampler thread runs until the process ends.
  static auto* sampler = new GpuSampler(GpuSamplerOptions{});
  return *sampler;
}

void GpuSampler::start_once() {
  std::lock_guard lock(m_start_mutex);
  if (!m_initialised) {
    if (auto cache = m_core->cache.lock())
      **cache = {{"gpus", nlohmann::json::array()}, {"procs", nlohmann::json::object()}};
    m_initialised = true;
  }
  if (!m_running) m_running = m_core->options.start_thread([core = m_core] { run(core); }).has_value();
}

nlohmann::json GpuSampler::latest() {
  auto cache = m_core->cache.lock();
  if (!cache) return {{"gpus", nlohmann::json::array()}};
  return **cache;
}

void GpuSampler::run(std::shared_ptr<Core> core) {
  while (!core->stopped) {
    // Probed before the lock is taken, so a slow nvidia-smi does not hold up latest().
    nlohmann::json sample = gpu_probe(core->options.root, core->options.probe);
    if (auto cache = core->cache.lock()) **cache = std::move(sample);
    // The stop flag is seen only after this sleep.
    std::this_thread::sleep_for(core->options.period);
  }
}

}  // namespace orvel::sysmon
