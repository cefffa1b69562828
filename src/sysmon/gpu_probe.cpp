/*
 * Collects one JSON sample of the graphics adapters from two sources. gpu_probe() runs nvidia-smi
 * for the adapter list; if that lists something, it runs it again for the per-process load, then
 * appends the adapters found in sysfs. Whether nvidia-smi listed an adapter also decides if sysfs
 * may report NVIDIA cards, so the order of the steps matters. Both sources give entries of nearly
 * the same shape, with missing figures set to null or 0.
 */
#include "sysmon/gpu_probe.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "orvel/base/text.h"
#include "orvel/base/utf8.h"
#include "sysmon/program_output.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so these become null like a missing value.
json number_or_null(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

double number_or_zero(std::string_view text) {
  auto value = parse_f64_trimmed(text);
  return value ? *value : 0.0;
}

std::vector<std::string_view> split_commas(std::string_view line) {
  std::vector<std::string_view> fields;
  // Keeps empty fields, since the columns are told apart by position: "0, ,5" gives three. An
  // empty line gives one empty field, too few for the caller.
  for (;;) {
    size_t comma = line.find(',');
    fields.push_back(base::trim_ascii_blanks(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

std::optional<double> read_number(const std::string& path) {
  auto text = read_small(path, 4096);
  if (!text) return std::nullopt;
  return parse_f64_trimmed(*text);
}

// temp1_input of the device's first hardware monitor, in degrees.
std::optional<double> read_temperature(const std::string& device) {
  auto monitors = list_dir(device + "/hwmon");
  if (!monitors || monitors->empty()) return std::nullopt;
  auto milli = read_number(device + "/hwmon/" + monitors->front().name + "/temp1_input");
  if (!milli) return std::nullopt;
  // The kernel reports thousandths: 45000 becomes 45.0.
  return *milli / 1000.0;
}

}  // namespace

json parse_nvidia_adapters(std::string_view listing) {
  json gpus = json::array();
  for (std::string_view line : split_lines(listing)) {
    auto f = split_commas(line);
    if (f.size() < 8) continue;
    // Text such as "[N/A]" counts as 0 for load and memory, but leaves the temperature null.
    const double util = number_or_zero(f[2]);
    const double encode = f.size() >= 9 ? number_or_zero(f[8]) : 0.0;
    const double decode = f.size() >= 10 ? number_or_zero(f[9]) : 0.0;
    // nvidia-smi gives memory in MiB, so 8192 becomes 8589934592 bytes. The prefix keeps these ids
    // apart from the card names of sysfs.
    gpus.push_back({
        {"id", "nv" + std::string(f[0])},
        {"vendor", "nvidia"},
        {"name", std::string(f[1])},
        {"util", number_or_null(util)},
        {"engines",
         {{"3D", number_or_null(util)},
          {"VideoEncode", number_or_null(encode)},
          {"VideoDecode", number_or_null(decode)}}},
        {"ded_used", number_or_null(number_or_zero(f[3]) * 1048576.0)},
        {"ded_total", number_or_null(number_or_zero(f[4]) * 1048576.0)},
        {"temp", number_or_null(parse_f64_trimmed(f[5]))},
        {"driver", std::string(f[6])},
        {"location", std::string(f[7])},
    });
  }
  return gpus;
}

void add_nvidia_process_loads(std::string_view listing, json& procs) {
  for (std::string_view line : split_lines(listing)) {
    if (line.starts_with('#')) continue;
    auto fields = split_fields(line);
    if (fields.size() < 4) continue;
    auto pid = parse_u32(fields[1]);
    auto load = parse_f64_trimmed(fields[3]);
    // An idle process shows "-" for its load and adds no entry.
    if (!pid || !load) continue;
    const std::string key = std::to_string(*pid);
    double stored = 0;
    // A process can have a line for each adapter it uses; with loads 12 and 30 it keeps 30.
    if (auto it = procs.find(key); it != procs.end() && it->is_number()) stored = it->get<double>();
    // A load that is not a number leaves the stored value; none goes below 0.
    double value = std::isnan(*load) ? stored : std::max(stored, *load);
    procs[key] = number_or_null(std::max(value, 0.0));
  }
}

json read_drm_adapters(const SystemRoot& root, bool skip_nvidia) {
  json gpus = json::array();
  const std::string drm = root.path("/sys/class/drm");
  auto cards = list_dir(drm);
  if (!cards) return gpus;
  for (const auto& card : *cards) {
    const std::string name = base::lossy_utf8(card.name);
    // Entries such as card0-HDMI-A-1 are connectors of a card, not adapters, and renderD128 is a
    // second node of an adapter.
    if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
    // Uses the raw name, as the lossy one may no longer match the folder.
    const std::string device = drm + "/" + card.name + "/device";
    std::string vendor(base::trim_ascii_blanks(read_small(device + "/vendor", 4096).value_or("")));
    if (skip_nvidia && vendor == "0x10de") continue;
    auto util = read_number(device + "/gpu_busy_percent");
    const std::string model = vendor == "0x1002" ? "AMD Radeon" : vendor == "0x8086" ? "Intel Graphics" : "GPU";
    json location = nullptr;
    // The link ends in the bus address: ../../../0000:03:00.0 gives 0000:03:00.0. The location
    // stays null when the link cannot be read.
    if (auto target = link_target(drm + "/" + card.name + "/device")) {
      std::string_view path = *target;
      while (path.ends_with('/')) path.remove_suffix(1);
      size_t slash = path.rfind('/');
      std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
      if (!last.empty() && last != "." && last != "..") location = base::lossy_utf8(last);
    }
    gpus.push_back({
        {"id", name},
        {"vendor", base::lossy_utf8(vendor)},
        {"name", model},
        {"util", number_or_null(util)},
        {"engines", {{"3D", number_or_null(util)}}},
        {"ded_used", number_or_null(read_number(device + "/mem_info_vram_used"))},
        {"ded_total", number_or_null(read_number(device + "/mem_info_vram_total"))},
        {"temp", number_or_null(read_temperature(device))},
        {"location", std::move(location)},
    });
  }
  return gpus;
}

json gpu_probe(const SystemRoot& root, const GpuProbeOptions& options) {
  const OutputLimits limits{.cap = 1024 * 1024, .timeout = options.timeout};
  json gpus = parse_nvidia_adapters(run_capture_stdout(
      options.nvidia_smi,
      {"--query-gpu=index,name,utilization.gpu,memory.used,memory.total,temperature.gpu,driver_version,pci.bus_id,"
       "utilization.encoder,utilization.decoder",
       "--format=csv,noheader,nounits"},
      limits));
  json procs = json::object();
  // Taken before the sysfs adapters are appended, as it must speak for nvidia-smi alone. Without
  // an nvidia-smi listing, NVIDIA cards can still appear through sysfs, with no process loads.
  const bool nvidia_listed = !gpus.empty();
  if (nvidia_listed)
    add_nvidia_process_loads(run_capture_stdout(options.nvidia_smi, {"pmon", "-c", "1", "-s", "u"}, limits), procs);
  for (auto& gpu : read_drm_adapters(root, nvidia_listed)) gpus.push_back(std::move(gpu));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return {
      {"gpus", std::move(gpus)}, {"procs", std::move(procs)}, {"t", seconds > 0 ? static_cast<uint64_t>(seconds) : 0}};
}

}  // namespace orvel::sysmon
