#include "orvel/base/mount_table.h"

namespace orvel::base {

std::string decode_mount_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view code = field.substr(i + 1, 3);
      char decoded = 0;
      if (code == "040")
        decoded = ' ';
      else if (code == "011")
        decoded = '\t';
      else if (code == "012")
        decoded = '\n';
      else if (code == "134")
        decoded = '\\';
      if (decoded) {
        out.push_back(decoded);
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size() && fields.size() < 4) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      const size_t start = pos;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
      if (pos > start) fields.push_back(line.substr(start, pos - start));
    }
    if (fields.size() < 4) continue;
    entries.push_back({decode_mount_field(fields[0]), decode_mount_field(fields[1]), decode_mount_field(fields[2]),
                       decode_mount_field(fields[3])});
  }
  return entries;
}

}  // namespace orvel::base
