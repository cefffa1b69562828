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

ov::Result<RegularOpen> open_regular_at(int dir_fd, const char* name, Follow follow) {
  const int path_flags = O_PATH | O_CLOEXEC | (follow == Follow::No ? O_NOFOLLOW : 0);
  UniqueFd path_fd(::openat(dir_fd, name, path_flags));
  if (!path_fd) return ov::fail(ov::last_os_error());
  RegularOpen out{};
  if (::fstat(path_fd.get(), &out.info) != 0) return ov::fail(ov::last_os_error());
  if (!S_ISREG(out.info.st_mode)) return out;
  // The same inode, reopened for reading through the descriptor itself.
  const std::string self = "/proc/self/fd/" + std::to_string(path_fd.get());
  UniqueFd fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return ov::fail(ov::last_os_error());
  out.fd = std::move(fd);
  return out;
}

std::string os_text(int err) { return ov::os_error_text(err); }

}  // namespace orvel::files
