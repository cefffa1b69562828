#include "sysmon/services.h"

#include <chrono>
#include <string>

#include "sysmon/program_output.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {

nlohmann::json parse_service_units(std::string_view listing) {
  nlohmann::json services = nlohmann::json::array();
  for (std::string_view line : split_lines(listing)) {
    auto fields = split_fields(line);
    if (fields.size() < 4) continue;
    std::string description;
    for (size_t i = 4; i < fields.size(); ++i) {
      if (i > 4) description.push_back(' ');
      description.append(fields[i]);
    }
    services.push_back({
        {"Name", std::string(fields[0])},
        {"StartType", std::string(fields[1])},
        {"Status", std::string(fields[2]) + "/" + std::string(fields[3])},
        {"DisplayName", std::move(description)},
    });
  }
  return services;
}

nlohmann::json list_services() {
  return parse_service_units(
      run_capture_stdout("systemctl", {"list-units", "--type=service", "--all", "--no-legend", "--plain", "--no-pager"},
                         {.cap = 8 * 1024 * 1024, .timeout = std::chrono::seconds(15)}));
}

}  // namespace orvel::sysmon
