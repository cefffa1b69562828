#include "store/file_ops.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace orvel::store {

base::sys::Result<FileIdentity> identity_of(int fd) {
  auto sx = base::sys::statx_at(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME);
  if (!sx) return std::unexpected(sx.error());
  FileIdentity id{makedev(sx->stx_dev_major, sx->stx_dev_minor), sx->stx_ino, 0, 0};
  if (sx->stx_mask & STATX_BTIME) {
    id.born_sec = sx->stx_btime.tv_sec;
    id.born_nsec = sx->stx_btime.tv_nsec;
  }
  return id;
}

base::sys::Result<base::UniqueFd> open_folder_nofollow(const std::string& path) {
  return base::sys::open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

base::sys::Result<base::UniqueFd> open_nofollow(int dir, const std::string& name, int flags, mode_t mode) {
  return base::sys::open_at(dir, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, mode);
}

std::string_view parent_of(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view last_component(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace orvel::store
