// The mount table as /proc/mounts and /proc/self/mounts write it: one mount a line,
// "device mount-point type options dump pass", with blanks, tabs, newlines and
// backslashes in a field written as the octal escapes \040 \011 \012 \134.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvel::base {

struct MountEntry {
  std::string device;
  std::string mount_point;
  std::string fs_type;
  std::string options;
};

// One field with its four escapes decoded in a single left-to-right pass; any other
// backslash stays as it is.
std::string decode_mount_field(std::string_view field);

// Every line with at least four fields, in order; shorter lines are passed over.
std::vector<MountEntry> parse_mount_table(std::string_view text);

}  // namespace orvel::base
