// The system's users from /etc/passwd, read afresh for each process list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::sysmon {

struct UserEntry {
  std::string name;
  uint32_t uid = 0;
  uint32_t gid = 0;
};

// One entry per line whose third and fourth ":"-separated fields are decimal ids (a
// leading "+" is accepted); other lines are left out.
std::vector<UserEntry> parse_passwd(std::string_view text);

// The name of the first entry with `uid`.
std::optional<std::string> user_name(const std::vector<UserEntry>& users, uint32_t uid);

}  // namespace orvel::sysmon
