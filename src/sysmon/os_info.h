// The system's identity for the snapshot: name and version from the release files, the
// kernel, host name, architecture, uptime and boot time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

// The rest of the first line of a release file beginning with `key`, every double quote
// removed.
std::optional<std::string> release_value(std::string_view text, std::string_view key);

// Whole seconds of a /proc/uptime text; 0 when it does not read.
uint64_t parse_uptime_seconds(std::string_view text);

// The `os` object.
nlohmann::json os_json(const SystemRoot& root);

}  // namespace orvel::sysmon
