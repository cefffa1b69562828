#include "files/fs_calls.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvel::files {

std::optional<int> stat_at(int dir_fd, const char* name, Follow follow, unsigned mask, struct statx& out) {
  const int flags = AT_NO_AUTOMOUNT | (follow == Follow::No ? AT_SYMLINK_NOFOLLOW : 0);
  if (::statx(dir_fd, name, flags, mask, &out) == 0) return std::nullopt;
  return errno;
}

ov::Result<UniqueFd> open_folder_at(int dir_fd, const char* name, Follow follow) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow == Follow::No ? O_NOFOLLOW : 0);
  const int fd = ::openat(dir_fd, name, flags);
  if (fd < 0) return ov::fail(ov::last_os_error());
  return UniqueFd(fd);
}

ov::Result<PathOpen> open_path_at(int dir_fd, const char* name, Follow follow) {
  const int flags = O_PATH | O_CLOEXEC | (follow == Follow::No ? O_NOFOLLOW : 0);
  PathOpen out{UniqueFd(::openat(dir_fd, name, flags)), {}};
  if (!out.fd) return ov::fail(ov::last_os_error());
  if (::fstat(out.fd.get(), &out.info) != 0) return ov::fail(ov::last_os_error());
  return out;
}

ov::Result<UniqueFd> reopen_file(const PathOpen& entry) {
  // The same inode, through the descriptor itself: nothing put in its place meanwhile.
  const std::string self = "/proc/self/fd/" + std::to_string(entry.fd.get());
  UniqueFd fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return ov::fail(ov::last_os_error());
  return fd;
}

ov::Result<UniqueFd> reopen_folder(const PathOpen& entry) {
  UniqueFd fd(::openat(entry.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return ov::fail(ov::last_os_error());
  return fd;
}

}  // namespace orvel::files
