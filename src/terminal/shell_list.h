// The shells a new terminal may start: the default shell first, then the system's list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::terminal {

inline constexpr std::string_view kSystemShellsFile = "/etc/shells";

struct ShellEntry {
  std::string id;    // last component of the path (the whole path when it has none)
  std::string name;  // the same as id
  std::string path;
};

// `SHELL` when set and valid UTF-8 (even empty); otherwise "/bin/bash".
std::string default_shell();
std::string default_shell_from(std::optional<std::string_view> shell_env);

// The default shell, when it exists, then every usable line of `shells_file` in file
// order; paths that do not exist and repeated paths are left out. A missing, unreadable
// or non-UTF-8 file gives only the default shell.
std::vector<ShellEntry> list_shells(const std::string& default_shell, const std::string& shells_file);

}  // namespace orvel::terminal
