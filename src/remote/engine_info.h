// The engine's information object, read from what it prints for "--orvel-info".
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::remote {

// The first line of `output` that begins (after white space) with "{", parsed as one JSON
// object; an empty object when there is no such line or it is not exactly one object.
// `installed` is set to true, and `id` to null unless `service` is the boolean true, so a
// connection id is only shown for a running service.
nlohmann::json info_from_output(std::string_view output);

// The reply when no engine is installed.
nlohmann::json not_installed_info();

}  // namespace orvel::remote
