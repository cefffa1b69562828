#include "remote/engine_info.h"

#include <optional>

#include "orvel/base/json_reader.h"
#include "orvel/base/text.h"

namespace orvel::remote {

using nlohmann::json;

namespace {

// The first line whose text, after its leading white space, begins with "{". A line ends
// at a line feed; a carriage return before it is not part of it.
std::optional<std::string_view> first_object_line(std::string_view output) {
  while (!output.empty()) {
    const size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (base::trim_white_space_start(line).starts_with('{')) return line;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace

json info_from_output(std::string_view output) {
  json info = json::object();
  if (auto line = first_object_line(output)) {
    // A line that does not parse, has more than white space after its object or nests
    // too deep leaves the empty object.
    auto parsed = base::read_json(*line);
    if (parsed && parsed->is_object()) info = std::move(*parsed);
  }
  info["installed"] = true;
  const auto service = info.find("service");
  if (service == info.end() || !service->is_boolean() || !service->get<bool>()) info["id"] = nullptr;
  return info;
}

json not_installed_info() { return json{{"installed", false}}; }

}  // namespace orvel::remote
