#include "orvel/test_support/env_guard.h"

#include <stdlib.h>

namespace orvel::test_support {
namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

}  // namespace

EnvGuard::EnvGuard(const std::string& name, std::optional<std::string> value) { set(name, std::move(value)); }

// Newest first, so a variable set twice gets its first saved value back.
EnvGuard::~EnvGuard() {
  for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) put(it->first, it->second);
}

EnvGuard& EnvGuard::set(const std::string& name, std::optional<std::string> value) {
  const char* old = ::getenv(name.c_str());
  m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  put(name, value);
  return *this;
}

}  // namespace orvel::test_support
