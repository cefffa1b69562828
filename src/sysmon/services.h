// The service units that the service manager lists.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::sysmon {

// Entries {DisplayName, Name, StartType, Status} of a `systemctl list-units` listing
// without legend; lines of fewer than four fields are skipped.
nlohmann::json parse_service_units(std::string_view listing);

// Runs systemctl; an empty list when it is missing or fails.
nlohmann::json list_services();

}  // namespace orvel::sysmon
