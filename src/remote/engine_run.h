// Running the engine with one of its query flags and reading what it prints.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/base/result.h"

namespace orvel::remote {

inline constexpr std::string_view kInfoFlag = "--orvel-info";
inline constexpr std::string_view kNewPasswordFlag = "--orvel-new-password";

// The engine answers its query flags at once; one that takes longer is stuck.
inline constexpr std::chrono::milliseconds kEngineTimeout{10'000};
inline constexpr std::string_view kEngineTimedOut = "remote desktop engine did not answer (timed out)";
// Its standard output is read into a buffer of at most this much.
inline constexpr size_t kEngineOutputCap = size_t{1} << 20;

// This process's environment with `name` set to `value`, replacing any value it had.
std::vector<std::string> environment_with(std::string_view name, std::string_view value);

// Runs `engine` with `flag` as its only argument, its input empty and `APPDIR` set to the
// engine's folder, and waits for it. Its standard output as lossy UTF-8 without white
// space at either end: that alone is the answer, so its standard error (warnings, say)
// goes to /dev/null and never into it, and its exit status is not looked at. Fails with
// kEngineTimedOut when it did not end within `timeout` (it is killed then), and with the
// system's error text when it cannot be started.
ov::Result<std::string> run_engine_flag(const std::filesystem::path& engine, std::string_view flag,
                                        std::chrono::milliseconds timeout = kEngineTimeout);

}  // namespace orvel::remote
