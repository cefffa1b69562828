// One sample of the graphics adapters: NVIDIA adapters and their per-process load from
// nvidia-smi, the other adapters from /sys/class/drm.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

struct GpuProbeOptions {
  std::string nvidia_smi = "nvidia-smi";
  // A hung nvidia-smi is killed when this passes.
  std::chrono::milliseconds timeout{5000};
};

// The `GpuEntry` objects of an nvidia-smi query listing; lines of fewer than 8 fields are
// skipped.
nlohmann::json parse_nvidia_adapters(std::string_view listing);

// Adds each process's highest streaming-multiprocessor load of a "pmon" listing to
// `procs` (keyed by the pid in decimal).
void add_nvidia_process_loads(std::string_view listing, nlohmann::json& procs);

// The adapters of /sys/class/drm. NVIDIA cards (vendor 0x10de) are left out when
// `skip_nvidia`, because nvidia-smi reported them already.
nlohmann::json read_drm_adapters(const SystemRoot& root, bool skip_nvidia);

// {gpus, procs, t}. Never fails: what cannot be read is left out or null.
nlohmann::json gpu_probe(const SystemRoot& root, const GpuProbeOptions& options = {});

}  // namespace orvel::sysmon
