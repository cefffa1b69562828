// Reading a whole file when only a bounded part of it is wanted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvel/base/result.h"

namespace orvel::base {

enum class FinalLink { Follow, Refuse };

struct BoundedRead {
  std::string bytes;    // at most the cap
  bool larger = false;  // the file held more than the cap
};

inline constexpr std::string_view kNotRegularFileError = "not a regular file";

// Reads at most `cap` bytes of the regular file at `path`. Only a regular file is ever
// opened for reading (a FIFO or a device is refused without being opened), without
// blocking and without becoming a controlling terminal; with FinalLink::Refuse a
// symbolic link as the last component fails with the system's ELOOP text. A NUL in the
// path is refused first.
ov::Result<BoundedRead> read_file_bounded(const std::string& path, size_t cap, FinalLink link = FinalLink::Follow);

// The same for `path` relative to the directory open as `dir_fd` (openat).
ov::Result<BoundedRead> read_file_bounded_at(int dir_fd, const std::string& path, size_t cap,
                                             FinalLink link = FinalLink::Follow);

}  // namespace orvel::base
