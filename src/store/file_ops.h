// The system calls the download and install steps make, each wrapped once: errno becomes
// the error text. Every descriptor is close-on-exec; files the shell opens in its
// download folders are never reached through a symbolic link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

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

ov::Result<FileIdentity> identity_of(int fd);

ov::Result<struct stat> stat_fd(int fd);
// Opens a folder, refusing a symbolic link as its last component.
ov::Result<base::UniqueFd> open_folder_nofollow(const std::string& path);
// Opens `name` in the folder `dir` (or the path, when `dir` is AT_FDCWD) with `flags` added
// to O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK.
ov::Result<base::UniqueFd> open_nofollow(int dir, const std::string& name, int flags, mode_t mode = 0600);
enum class IfExists { Fail, Accept };
ov::Status make_folder(const std::string& path, mode_t mode, IfExists if_exists = IfExists::Fail);
// Creates `path` and its missing parents, each with `mode`.
ov::Status make_folders(const std::string& path, mode_t mode);
// A new folder named `prefix` followed by six random characters, mode 0700.
ov::Result<std::string> make_temp_folder(const std::string& prefix);
ov::Status rename_path(const std::string& from, const std::string& to);
ov::Status rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to);
enum class IfMissing { Fail, Accept };
ov::Status unlink_at(int dir, const std::string& name, IfMissing if_missing = IfMissing::Fail);
// Writes every byte, repeating partial and interrupted writes.
ov::Status write_all(int fd, std::string_view bytes);
ov::Status truncate_fd(int fd, off_t length);
ov::Status sync_fd(int fd);
ov::Status chmod_fd(int fd, mode_t mode);
// Copies the whole of `from` (read from its start) to the end of `to`.
ov::Status copy_contents(int from, int to);

// The folder part and the last component of a path ("/a/b" -> "/a", "b").
std::string_view parent_of(std::string_view path);
std::string_view last_component(std::string_view path);

}  // namespace orvel::store
