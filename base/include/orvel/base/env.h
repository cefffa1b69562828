// Reading this process's environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel::base {

// The variable's bytes as set; nothing when unset. The view lasts until the environment
// changes.
std::optional<std::string_view> env_value(const char* name);

// The variable's value as text: nothing when unset or not well-formed UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace orvel::base
