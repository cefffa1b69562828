/*
 * Cuts each line of the mount table into fields at blanks and tabs while the text is still
 * encoded, and decodes the escapes of the fields it keeps afterwards. The order matters: decoded
 * first, a mount point with a blank in its name would fall apart into two fields.
 */
#include "files/mount_table.h"

#include "files/text_lines.h"

namespace orvel::files {

std::string decode_mount_field(std::string_view field) {
  static constexpr struct {
    std::string_view code;
    char value;
  } kEscapes[] = {{"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}, {"\\134", '\\'}};
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size();) {
    bool decoded = false;
    if (field[i] == '\\')
      for (const auto& escape : kEscapes)
        if (field.substr(i, 4) == escape.code) {
          // Stepping over all four bytes keeps the decoded character out of later comparisons:
          // \134040 gives a backslash and then the plain digits 040, not a blank.
          out += escape.value;
          i += 4;
          decoded = true;
          break;
        }
    if (!decoded) out += field[i++];
  }
  return out;
}

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> out;
  for (const std::string_view line : text_lines(text)) {
    std::vector<std::string_view> fields;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == ' ' || line[i] == '\t') {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      fields.push_back(line.substr(i, j - i));
      i = j;
    }
    if (fields.size() < 3) continue;
    // A line with just three fields gets empty options; fields after the fourth are ignored.
    out.push_back({decode_mount_field(fields[0]), decode_mount_field(fields[1]), decode_mount_field(fields[2]),
                   fields.size() > 3 ? decode_mount_field(fields[3]) : std::string()});
  }
  return out;
}

}  // namespace orvel::files
