// Environment variables set or unset for one test, put back as they were when the guard
// goes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel::test_support {

class EnvGuard {
 public:
  EnvGuard() = default;
  // The same as set(name, value) on a fresh guard.
  EnvGuard(const std::string& name, std::optional<std::string> value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // Sets `name` to `value`, or unsets it for none.
  EnvGuard& set(const std::string& name, std::optional<std::string> value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace orvel::test_support
