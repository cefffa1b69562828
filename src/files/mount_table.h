// The kernel's table of mounts (/proc/mounts): one entry per line, its fields with the
// kernel's four escapes (\040 blank, \011 tab, \012 newline, \134 backslash) decoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvel::files {

struct MountEntry {
  std::string device;
  std::string mount_point;
  std::string fs_type;
  std::string options;
};

// Lines with fewer than three fields are left out.
std::vector<MountEntry> parse_mount_table(std::string_view text);

// One left-to-right pass: a decoded backslash never starts another escape.
std::string decode_mount_field(std::string_view field);

}  // namespace orvel::files
