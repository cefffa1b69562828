// The remote-desktop panel's work: starting the engine's user service, setting or renewing
// its password and reading its information. Each call waits for the programs it runs, so
// it belongs on a thread that may block.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"
#include "remote/engine_run.h"

namespace orvel::remote {

inline constexpr std::string_view kServiceUnit = "orvel-remote-desktop.service";
inline constexpr std::string_view kBadPasswordError = "bad password";

// Starting a user service waits for the unit to come up, which the service manager gives
// 90 seconds by default; a start still pending well after that is given up on.
inline constexpr std::chrono::milliseconds kServiceStartTimeout{120'000};

struct RemoteTimeouts {
  std::chrono::milliseconds engine = kEngineTimeout;
  std::chrono::milliseconds service_start = kServiceStartTimeout;
};

class RemoteControl {
 public:
  // Looks for the engine at `candidates`, in order, on every call.
  explicit RemoteControl(std::vector<std::filesystem::path> candidates, RemoteTimeouts timeouts = {})
      : m_candidates(std::move(candidates)), m_timeouts(timeouts) {}

  // The engine beside the running program first, then the system's install folders.
  static RemoteControl for_this_program();

  // `systemctl --user start` of the engine's service, on the shell's standard streams.
  // Null once it has started; "remote desktop not started (exit N)" (or "(signal N)",
  // "(timed out)") when systemctl did not succeed.
  ov::Result<nlohmann::json> start() const;
  // Sets the engine's password through `pkexec`, which may ask the person for as long as
  // they need. Null once it is set; "password not set (exit N)" (or "(signal N)") when
  // the authorisation was refused or the engine did not take it.
  ov::Result<nlohmann::json> set_password(std::string_view password) const;
  // A fresh password made by the engine, as the text it printed.
  ov::Result<nlohmann::json> new_password() const;
  // The engine's information object, or {"installed": false}.
  ov::Result<nlohmann::json> info() const;

 private:
  std::vector<std::filesystem::path> m_candidates;
  RemoteTimeouts m_timeouts;
};

}  // namespace orvel::remote
