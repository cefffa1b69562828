// Desktop start-up entries of the user (~/.config/autostart) and of the system
// (/etc/xdg/autostart).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sysmon/system_root.h"

namespace orvel::sysmon {

// The value of the first line that begins with `key` + "=", anywhere in the file, not
// trimmed; nothing when no line does.
std::optional<std::string_view> desktop_entry_value(std::string_view text, std::string_view key);

// Entries {Command, Enabled, Location, Name} of every "*.desktop" in the user's folder
// (under `home`, the empty text when unknown), then the system's (under `root`), each in
// the order its folder lists them.
nlohmann::json list_startup_entries(const std::string& home, const SystemRoot& root);

}  // namespace orvel::sysmon
