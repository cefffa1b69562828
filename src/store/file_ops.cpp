#include "store/file_ops.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvel::store {

ov::Result<struct stat> stat_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ov::fail(ov::last_os_error());
  return st;
}

ov::Result<FileIdentity> identity_of(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return ov::fail(ov::last_os_error());
  FileIdentity id{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0, 0};
  if (sx.stx_mask & STATX_BTIME) {
    id.born_sec = sx.stx_btime.tv_sec;
    id.born_nsec = sx.stx_btime.tv_nsec;
  }
  return id;
}

ov::Result<base::UniqueFd> open_folder_nofollow(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ov::fail(ov::last_os_error());
  return base::UniqueFd(fd);
}

ov::Result<base::UniqueFd> open_nofollow(int dir, const std::string& name, int flags, mode_t mode) {
  int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) return ov::fail(ov::last_os_error());
  return base::UniqueFd(fd);
}

ov::Status make_folder(const std::string& path, mode_t mode, IfExists if_exists) {
  if (::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && if_exists == IfExists::Accept)) return {};
  return ov::fail(ov::last_os_error());
}

ov::Status make_folders(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && prefix.back() != '/') OV_TRY_STATUS(make_folder(prefix, mode, IfExists::Accept));
    if (slash == std::string::npos) return {};
  }
}

ov::Result<std::string> make_temp_folder(const std::string& prefix) {
  std::string name = prefix + "XXXXXX";
  if (!::mkdtemp(name.data())) return ov::fail(ov::last_os_error());
  return name;
}

ov::Status rename_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return ov::fail(ov::last_os_error());
  return {};
}

ov::Status rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return ov::fail(ov::last_os_error());
  return {};
}

ov::Status unlink_at(int dir, const std::string& name, IfMissing if_missing) {
  if (::unlinkat(dir, name.c_str(), 0) == 0 || (errno == ENOENT && if_missing == IfMissing::Accept)) return {};
  return ov::fail(ov::last_os_error());
}

ov::Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ov::fail(ov::last_os_error());
    }
    if (n == 0) return ov::fail(ov::os_error_text(EIO));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

ov::Status truncate_fd(int fd, off_t length) {
  while (::ftruncate(fd, length) != 0)
    if (errno != EINTR) return ov::fail(ov::last_os_error());
  return {};
}

ov::Status sync_fd(int fd) {
  if (::fsync(fd) != 0) return ov::fail(ov::last_os_error());
  return {};
}

ov::Status chmod_fd(int fd, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return ov::fail(ov::last_os_error());
  return {};
}

ov::Status copy_contents(int from, int to) {
  // The kernel copies between the files (or shares their blocks) where it can.
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return ov::fail(ov::last_os_error());
    break;
  }
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ov::fail(ov::last_os_error());
    }
    if (n == 0) return {};
    OV_TRY_STATUS(write_all(to, std::string_view(buffer.data(), static_cast<size_t>(n))));
  }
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
