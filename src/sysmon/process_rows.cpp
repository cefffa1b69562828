/*
 * Turns the process table into a JSON array with one object per row, in table order. Names, paths
 * and command lines are raw bytes in the table, so they pass through a lossy UTF-8 conversion
 * before they enter the JSON. Values that may be absent, such as parent, user and executable,
 * become null.
 */
#include "sysmon/process_rows.h"

#include <cmath>

#include "orvel/base/utf8.h"

namespace orvel::sysmon {

const char* state_word(char letter) {
  // Letters without a case, such as 'D' for uninterruptible sleep, become "other".
  switch (letter) {
    case 'R':
      return "running";
    case 'S':
    case 'I':
      return "sleeping";
    case 'T':
      return "stopped";
    case 'Z':
      return "zombie";
    case 'X':
    case 'x':
      return "dead";
    default:
      return "other";
  }
}

std::string display_name(const ProcessEntry& entry) {
  std::string name = base::lossy_utf8(entry.name);
  // The kernel cuts names to 15 bytes, so a shorter one is complete. The raw bytes are counted,
  // since the conversion can change the length.
  if (entry.name.size() < 15 || !entry.exe) return name;
  std::string_view exe = *entry.exe;
  size_t slash = exe.rfind('/');
  std::string_view file = slash == std::string_view::npos ? exe : exe.substr(slash + 1);
  if (file.empty()) return name;
  std::string file_text = base::lossy_utf8(file);
  // "systemd-resolve" with an executable "systemd-resolved" gives the full name. A process that
  // renamed itself fails the prefix test and keeps its own.
  return file_text.starts_with(entry.name) ? file_text : name;
}

nlohmann::json process_rows(const ProcessTable& table, const std::vector<UserEntry>& users) {
  nlohmann::json rows = nlohmann::json::array();
  const float processors = static_cast<float>(std::max(1u, table.processors()));
  for (const ProcessEntry& entry : table.entries()) {
    if (entry.kind == ThreadKind::User) continue;
    std::string cmd;
    for (size_t i = 0; i < entry.cmd.size(); ++i) {
      if (i) cmd.push_back(' ');
      cmd += entry.cmd[i];
    }
    // The table counts percent of one processor, the row percent of the whole machine: 200 on 8
    // processors becomes 25.
    float cpu = entry.cpu / processors;
    nlohmann::json user = nullptr;
    if (entry.uid)
      if (auto name = user_name(users, *entry.uid)) user = base::lossy_utf8(*name);
    rows.push_back({
        {"pid", entry.pid},
        {"ppid", entry.parent ? nlohmann::json(*entry.parent) : nlohmann::json(nullptr)},
        {"name", display_name(entry)},
        {"cpu", std::isfinite(cpu) ? nlohmann::json(static_cast<double>(cpu)) : nlohmann::json(nullptr)},
        {"mem", entry.memory},
        {"vmem", entry.virtual_memory},
        {"status", state_word(entry.state)},
        {"start", entry.start_time},
        {"run", entry.run_time},
        {"user", std::move(user)},
        {"exe", entry.exe ? nlohmann::json(base::lossy_utf8(*entry.exe)) : nlohmann::json(nullptr)},
        {"cmd", base::lossy_utf8(cmd)},
        {"read", entry.read_bytes},
        {"written", entry.written_bytes},
    });
  }
  return rows;
}

}  // namespace orvel::sysmon
