// What the download and install steps add to the system calls of base/sys_files.h: the
// identity of a file, kept to tell later that it was not swapped, and opens that never
// follow a symbolic link, as every file the shell opens in its download folders is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "orvel/base/sys_files.h"

namespace orvel::store {

// Which file a descriptor names, so a later step can tell it was not swapped: its device
// and inode, and its birth time where the file system keeps one (an inode number can be
// given to a new file once the old one is gone).
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t born_sec = 0;
  uint32_t born_nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

[[nodiscard]] base::sys::Result<FileIdentity> identity_of(int fd);

// Opens a folder, refusing a symbolic link as its last component.
[[nodiscard]] base::sys::Result<base::UniqueFd> open_folder_nofollow(const std::string& path);
// Opens `name` in the folder `dir` (or the path, when `dir` is AT_FDCWD) with `flags` added
// to O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK.
[[nodiscard]] base::sys::Result<base::UniqueFd> open_nofollow(int dir, const std::string& name, int flags,
                                                              mode_t mode = 0600);

// The folder part and the last component of a path ("/a/b" -> "/a", "b").
std::string_view parent_of(std::string_view path);
std::string_view last_component(std::string_view path);

}  // namespace orvel::store
