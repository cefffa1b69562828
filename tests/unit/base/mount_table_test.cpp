// The mount table's fields and escapes.
#include <gtest/gtest.h>

#include "orvel/base/mount_table.h"

namespace orvel::base {
namespace {

TEST(MountTable, FieldEscapesDecodeInOnePass) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/media/My\\040Disk", "/media/My Disk"},
      {"a\\011b\\012c", "a\tb\nc"},
      {"back\\134slash", "back\\slash"},
      // One pass: a decoded backslash never starts another escape.
      {"\\134040", "\\040"},
      {"\\134\\040", "\\ "},
      // Anything else stays as written.
      {"\\041", "\\041"},
      {"end\\04", "end\\04"},
      {"end\\", "end\\"},
      {"", ""},
  };
  for (const auto& [field, decoded] : cases) EXPECT_EQ(decode_mount_field(field), decoded) << field;
}

TEST(MountTable, LinesWithFourFieldsInOrder) {
  const auto entries = parse_mount_table(
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "\n"
      "short line\n"
      "//srv/share /mnt/My\\040Share cifs ro 0 0\n"
      "tmpfs /tmp tmpfs rw");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].device, "/dev/sda1");
  EXPECT_EQ(entries[0].mount_point, "/");
  EXPECT_EQ(entries[0].fs_type, "ext4");
  EXPECT_EQ(entries[0].options, "rw,relatime");
  EXPECT_EQ(entries[1].mount_point, "/mnt/My Share");
  EXPECT_EQ(entries[1].fs_type, "cifs");
  EXPECT_EQ(entries[2].mount_point, "/tmp");
  EXPECT_EQ(entries[2].options, "rw");
}

}  // namespace
}  // namespace orvel::base
