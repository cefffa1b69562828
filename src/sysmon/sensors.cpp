#include "sysmon/sensors.h"

#include <map>
#include <optional>
#include <string>

#include "orvel/base/text.h"
#include "orvel/base/utf8.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {
namespace {

struct Sensor {
  bool has_input = false;
  std::optional<float> input;
  std::optional<float> critical;
  std::string label;
};

// Thousandths of a degree Celsius, as degrees.
std::optional<float> read_millidegrees(const std::string& path) {
  auto text = read_small(path, 64);
  if (!text) return std::nullopt;
  auto value = parse_i64(base::trim_ascii_blanks(*text));
  if (!value) return std::nullopt;
  return static_cast<float>(*value) / 1000.0f;
}

nlohmann::json number_or_null(const std::optional<float>& value) {
  if (!value) return nullptr;
  return static_cast<double>(*value);
}

}  // namespace

nlohmann::json read_temperature_sensors(const SystemRoot& root) {
  nlohmann::json sensors = nlohmann::json::array();
  const std::string hwmon = root.path("/sys/class/hwmon");
  auto chips = list_dir(hwmon);
  if (!chips) return sensors;
  for (const auto& chip : *chips) {
    if (!chip.name.starts_with("hwmon") || chip.kind == DirEntry::Kind::File) continue;
    const std::string dir = hwmon + "/" + chip.name;
    auto files = list_dir(dir);
    if (!files) continue;
    std::map<uint64_t, Sensor> found;
    for (const auto& file : *files) {
      if (file.kind == DirEntry::Kind::Directory) continue;
      std::string_view name = file.name;
      if (!name.starts_with("temp")) continue;
      size_t underscore = name.find('_');
      if (underscore == std::string_view::npos) continue;
      auto number = parse_u64(name.substr(4, underscore - 4));
      if (!number || name[4] == '+') continue;
      std::string_view item = name.substr(underscore + 1);
      const std::string path = dir + "/" + file.name;
      Sensor& sensor = found[*number];
      if (item == "input") {
        sensor.has_input = true;
        sensor.input = read_millidegrees(path);
      } else if (item == "crit") {
        sensor.critical = read_millidegrees(path);
      } else if (item == "label") {
        sensor.label = base::trim_ascii_blanks_end(read_small(path, 4096).value_or(""));
      }
    }
    if (found.empty()) continue;
    const std::string chip_name(base::trim_ascii_blanks_end(read_small(dir + "/name", 4096).value_or("")));
    auto model_text = read_small(dir + "/device/model", 4096);
    std::optional<std::string> model;
    if (model_text) model = std::string(base::trim_ascii_blanks_end(*model_text));
    for (const auto& [number, sensor] : found) {
      if (!sensor.has_input) continue;
      std::string label = chip_name;
      const std::string temp_n = "temp" + std::to_string(number);
      if (!sensor.label.empty() && model)
        label += " " + sensor.label + " " + *model + " " + temp_n;
      else if (!sensor.label.empty())
        label += " " + sensor.label;
      else if (model)
        label += " " + *model;
      else
        label += " " + temp_n;
      sensors.push_back({{"label", base::lossy_utf8(label)},
                         {"c", number_or_null(sensor.input)},
                         {"critical", number_or_null(sensor.critical)}});
    }
  }
  return sensors;
}

}  // namespace orvel::sysmon
