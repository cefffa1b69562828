#include "terminal/spawn_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "orvel/base/utf8.h"

namespace orvel::terminal {

PtySize spawn_size(std::optional<uint16_t> cols, std::optional<uint16_t> rows) {
  return {cols ? std::max(*cols, kMinCols) : kDefaultCols, rows ? std::max(*rows, kMinRows) : kDefaultRows};
}

PtySize resize_size(uint16_t cols, uint16_t rows) { return {std::max(cols, kMinCols), std::max(rows, kMinRows)}; }

std::vector<std::string> shell_arguments(std::string_view shell) {
  for (std::string_view login_shell : {"bash", "zsh", "fish"})
    if (shell.ends_with(login_shell)) return {"-l"};
  return {};
}

std::optional<std::string> working_directory(const std::optional<std::string>& cwd,
                                             std::optional<std::string_view> home) {
  if (cwd && cwd->find('\0') == std::string::npos) {
    struct stat st;
    if (::stat(cwd->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return *cwd;
  }
  if (home && base::is_valid_utf8(*home)) return std::string(*home);
  return std::nullopt;
}

std::vector<std::string> shell_environment(char** base) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> set = {{
      {"TERM", kTermValue},
      {"COLORTERM", kColorTermValue},
      {"TERM_PROGRAM", kTermProgramValue},
  }};
  std::vector<std::string> env;
  for (char** entry = base; entry && *entry; ++entry) {
    std::string_view kv = *entry;
    std::string_view key = kv.substr(0, kv.find('='));
    bool replaced = std::ranges::any_of(set, [&](const auto& p) { return p.first == key; });
    if (!replaced) env.emplace_back(kv);
  }
  for (const auto& [key, value] : set) {
    std::string kv(key);
    kv += '=';
    kv += value;
    env.push_back(std::move(kv));
  }
  return env;
}

}  // namespace orvel::terminal
