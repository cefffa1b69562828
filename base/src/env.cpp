#include "orvel/base/env.h"

#include <cstdlib>

#include "orvel/base/utf8.h"

namespace orvel::base {

std::optional<std::string_view> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::optional<std::string> env_text(const char* name) {
  auto value = env_value(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return std::string(*value);
}

}  // namespace orvel::base
