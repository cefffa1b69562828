// How a new terminal's shell is started: size, arguments, directory, environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::terminal {

struct PtySize {
  uint16_t cols = 0;
  uint16_t rows = 0;
  bool operator==(const PtySize&) const = default;
};

inline constexpr uint16_t kMinCols = 10;
inline constexpr uint16_t kMinRows = 2;
inline constexpr uint16_t kDefaultCols = 100;
inline constexpr uint16_t kDefaultRows = 30;

// Sizes given by the page, raised to the smallest usable terminal; defaults when absent.
PtySize spawn_size(std::optional<uint16_t> cols, std::optional<uint16_t> rows);
PtySize resize_size(uint16_t cols, uint16_t rows);

// The argument vector after the program: "-l" for shells whose path ends with "bash",
// "zsh" or "fish" (so they read the login profile), nothing otherwise.
std::vector<std::string> shell_arguments(std::string_view shell);

// The directory the shell starts in: `cwd` when it names an existing directory, else
// `home` when given, else none (the shell inherits ours).
std::optional<std::string> working_directory(const std::optional<std::string>& cwd,
                                             std::optional<std::string_view> home);

// This process's environment (`environ`-style, NUL-terminated entries) with the
// terminal's variables set, replacing inherited values.
std::vector<std::string> shell_environment(char** base);

inline constexpr std::string_view kTermValue = "xterm-256color";
inline constexpr std::string_view kColorTermValue = "truecolor";
inline constexpr std::string_view kTermProgramValue = "OrvelTerminal";

}  // namespace orvel::terminal
