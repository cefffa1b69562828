#include "sysmon/user_list.h"

#include "sysmon/text_fields.h"

namespace orvel::sysmon {

std::vector<UserEntry> parse_passwd(std::string_view text) {
  std::vector<UserEntry> users;
  for (std::string_view line : split_lines(text)) {
    std::string_view parts[4];
    size_t count = 0;
    std::string_view rest = line;
    while (count < 4) {
      size_t colon = rest.find(':');
      parts[count++] = rest.substr(0, colon);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (count < 4) continue;
    auto uid = parse_u32(parts[2]);
    auto gid = parse_u32(parts[3]);
    if (!uid || !gid) continue;
    users.push_back({std::string(parts[0]), *uid, *gid});
  }
  return users;
}

std::optional<std::string> user_name(const std::vector<UserEntry>& users, uint32_t uid) {
  for (const auto& user : users)
    if (user.uid == uid) return user.name;
  return std::nullopt;
}

}  // namespace orvel::sysmon
