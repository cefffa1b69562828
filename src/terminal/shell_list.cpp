#include "terminal/shell_list.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "orvel/base/env.h"
#include "orvel/base/text.h"
#include "orvel/base/utf8.h"

namespace orvel::terminal {
namespace {

// Lines that name no shell a user should get a tab for.
bool usable_line(std::string_view line) {
  if (line.empty() || line.front() != '/') return false;
  if (line.find("nologin") != std::string_view::npos) return false;
  if (line.find("/usr/bin/sh") != std::string_view::npos) return false;
  if (line.size() >= 6 && line.ends_with("/rbash")) return false;
  return true;
}

bool path_exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The last normal component ("/bin/bash/" gives bash); the whole path when there is
// none ("/", or a path ending in "..").
std::string last_component(const std::string& path) {
  std::string last;
  for (const auto& part : std::filesystem::path(path)) {
    std::string s = part.string();
    if (s.empty() || s == ".") continue;
    last = s;
  }
  if (last.empty() || last == "/" || last == "..") return path;
  return last;
}

std::string read_text_or_empty(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !base::is_valid_utf8(text)) return {};
  return text;
}

}  // namespace

std::string default_shell_from(std::optional<std::string_view> shell_env) {
  if (shell_env && base::is_valid_utf8(*shell_env)) return std::string(*shell_env);
  return "/bin/bash";
}

std::string default_shell() { return default_shell_from(base::env_value("SHELL")); }

std::vector<ShellEntry> list_shells(const std::string& default_shell, const std::string& shells_file) {
  std::vector<ShellEntry> entries;
  std::set<std::string> seen;
  auto offer = [&](const std::string& path) {
    if (!path_exists(path) || !seen.insert(path).second) return;
    std::string name = last_component(path);
    entries.push_back({name, name, path});
  };
  offer(default_shell);
  std::istringstream lines(read_text_or_empty(shells_file));
  for (std::string line; std::getline(lines, line);) {
    std::string_view trimmed = base::trim_ascii_blanks(line);
    if (usable_line(trimmed)) offer(std::string(trimmed));
  }
  return entries;
}

}  // namespace orvel::terminal
