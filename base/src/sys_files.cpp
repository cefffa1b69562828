#include "orvel/base/sys_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace orvel::base::sys {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kKernelStep = 1 << 30;

// What copy_file_range answers for a pair of files it cannot copy between (another file
// system, a kind of file it does not take, a descriptor it will not use) while a read
// and a write still can.
bool kernel_refuses(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM || err == EBADF;
}

Status done_unless(int answer) {
  if (answer != 0) return fail_last();
  return {};
}

}  // namespace

Result<UniqueFd> open_at(int dir_fd, const char* name, int flags, mode_t mode) {
  // Opening a FIFO or a device may wait, and a signal may cut the wait short.
  const int fd = retry_interrupted([&] { return ::openat(dir_fd, name, flags | O_CLOEXEC, mode); });
  if (fd < 0) return fail_last();
  return UniqueFd(fd);
}

Result<struct stat> stat_fd(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail_last();
  return info;
}

Result<struct statx> statx_at(int dir_fd, const char* name, int flags, unsigned mask) {
  struct statx info {};
  if (::statx(dir_fd, name, flags, mask, &info) != 0) return fail_last();
  return info;
}

Status make_folder_at(int dir_fd, const char* name, mode_t mode) { return done_unless(::mkdirat(dir_fd, name, mode)); }

Status make_folders(std::string_view path, mode_t mode, InTheWay in_the_way) {
  // From the top down, so that each folder is made in one that exists.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix(path.substr(0, slash));
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), mode) != 0) {
      if (errno != EEXIST) return fail_last();
      struct stat info {};
      if (in_the_way == InTheWay::Fail && (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return std::unexpected(Error{ENOTDIR});  // what making a folder below it answers
    }
    if (slash == std::string_view::npos) return {};
  }
}

Result<std::string> make_temp_folder(const std::string& prefix) {
  std::string name = prefix + "XXXXXX";
  if (!::mkdtemp(name.data())) return fail_last();
  return name;
}

Status symlink_at(const char* target, int dir_fd, const char* name) {
  return done_unless(::symlinkat(target, dir_fd, name));
}

Status rename_at(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (flags == 0) return done_unless(::renameat(from_dir, from, to_dir, to));
  return done_unless(::renameat2(from_dir, from, to_dir, to, flags));
}

Status unlink_at(int dir_fd, const char* name, int flags) { return done_unless(::unlinkat(dir_fd, name, flags)); }

Status sync_fd(int fd) { return done_unless(::fsync(fd)); }

Status change_mode(int fd, mode_t mode) { return done_unless(::fchmod(fd, mode)); }

Status truncate_fd(int fd, off_t length) {
  return done_unless(retry_interrupted([&] { return ::ftruncate(fd, length); }));
}

Result<size_t> read_at(int fd, std::span<char> buffer, off_t at) {
  const ssize_t n = retry_interrupted([&] { return ::pread(fd, buffer.data(), buffer.size(), at); });
  if (n < 0) return fail_last();
  return static_cast<size_t>(n);
}

Status write_all_at(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = retry_interrupted([&] { return ::pwrite(fd, bytes.data(), bytes.size(), at); });
    if (n < 0) return fail_last();
    if (n == 0) return std::unexpected(Error{EIO});
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return {};
}

Result<uint64_t> copy_range(int in, int out, off_t at, std::optional<uint64_t> length, bool& in_kernel,
                            bool read_past_size) {
  uint64_t done = 0;
  // One buffer per thread, kept: most files end in the first read.
  thread_local std::vector<char> buffer;
  while (!length || done < *length) {
    // The kernel takes large steps; the read and write loop goes through one buffer.
    const uint64_t step = in_kernel ? kKernelStep : kChunk;
    const size_t want = static_cast<size_t>(length ? std::min<uint64_t>(step, *length - done) : step);
    const off_t from = at + static_cast<off_t>(done);
    size_t n = 0;
    if (in_kernel) {
      off_t in_at = from;
      off_t out_at = from;
      const ssize_t copied = retry_interrupted([&] { return ::copy_file_range(in, &in_at, out, &out_at, want, 0); });
      if (copied < 0 && kernel_refuses(errno) && done == 0) {
        in_kernel = false;
        continue;
      }
      if (copied < 0) return fail_last();
      // The kernel stops at the size the file reports; only a read tells where it ends.
      if (copied == 0 && read_past_size) {
        in_kernel = false;
        continue;
      }
      n = static_cast<size_t>(copied);
    } else {
      if (buffer.empty()) buffer.resize(kChunk);
      auto got = read_at(in, std::span(buffer.data(), want), from);
      if (!got) return std::unexpected(got.error());
      n = *got;
      if (auto written = write_all_at(out, std::string_view(buffer.data(), n), from); !written)
        return std::unexpected(written.error());
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace orvel::base::sys
