/*
 * Wraps the system calls that look at, open and rename entries, turning the Follow choice into the
 * flag each call needs. An entry of unknown kind goes through open_path_at first, and its
 * descriptor is then handed to reopen_file or reopen_folder.
 */
#include "files/fs_calls.h"

#include <cerrno>
#include <string>

namespace orvel::files {

namespace sys = base::sys;

sys::Result<struct statx> stat_at(int dir_fd, const char* name, Follow follow, unsigned mask) {
  return sys::statx_at(dir_fd, name, AT_NO_AUTOMOUNT | (follow == Follow::No ? AT_SYMLINK_NOFOLLOW : 0), mask);
}

ov::Result<UniqueFd> open_folder_at(int dir_fd, const char* name, Follow follow) {
  OV_TRY(fd, sys::open_at(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOCTTY | (follow == Follow::No ? O_NOFOLLOW : 0)));
  return fd;
}

ov::Result<PathOpen> open_path_at(int dir_fd, const char* name, Follow follow) {
  // With O_PATH and O_NOFOLLOW a link is not refused: the descriptor stands for the link itself,
  // and the stat below describes it.
  OV_TRY(fd, sys::open_at(dir_fd, name, O_PATH | (follow == Follow::No ? O_NOFOLLOW : 0)));
  OV_TRY(info, sys::stat_fd(fd.get()));
  return PathOpen{std::move(fd), info};
}

ov::Result<UniqueFd> reopen_file(const PathOpen& entry) {
  // The same inode, through the descriptor itself: nothing put in its place meanwhile.
  const std::string self = "/proc/self/fd/" + std::to_string(entry.fd.get());
  // O_NONBLOCK keeps the open from waiting for a writer should the entry be a pipe.
  OV_TRY(fd, sys::open_at(AT_FDCWD, self.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
  return fd;
}

ov::Result<UniqueFd> reopen_folder(const PathOpen& entry) {
  // Opening "." from the descriptor reaches the same folder even if it was renamed meanwhile.
  OV_TRY(fd, sys::open_at(entry.fd.get(), ".", O_RDONLY | O_DIRECTORY));
  return fd;
}

sys::Status rename_no_replace(const std::string& from, const std::string& to) {
  auto renamed = sys::rename_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // EINVAL and ENOSYS are the answers of a file system or kernel without the flag; any other
  // result, EEXIST included, is final.
  if (renamed || (renamed.error().code != EINVAL && renamed.error().code != ENOSYS)) return renamed;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return std::unexpected(sys::Error{EEXIST});
  return sys::rename_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

}  // namespace orvel::files
