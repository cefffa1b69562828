// The file system calls, each wrapped once (see sys.h): every descriptor is close-on-exec
// and names are relative to an open folder descriptor (or AT_FDCWD).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvel/base/sys.h"

namespace orvel::base::sys {

// openat(2) with O_CLOEXEC added to `flags`.
[[nodiscard]] Result<UniqueFd> open_at(int dir_fd, const char* name, int flags, mode_t mode = 0);
[[nodiscard]] Result<struct stat> stat_fd(int fd);
// statx(2); `flags` as AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH, ...
[[nodiscard]] Result<struct statx> statx_at(int dir_fd, const char* name, int flags, unsigned mask);

[[nodiscard]] Status make_folder_at(int dir_fd, const char* name, mode_t mode);
// What make_folders makes of an entry that is in the way and is no folder: ENOTDIR at
// once, or nothing, leaving the caller's next step to meet it.
enum class InTheWay { Fail, Accept };
// `path` and every missing folder above it, each made with `mode`; existing folders
// (or links to them) are fine.
[[nodiscard]] Status make_folders(std::string_view path, mode_t mode, InTheWay in_the_way = InTheWay::Fail);
// A new folder named `prefix` followed by six random characters, mode 0700.
[[nodiscard]] Result<std::string> make_temp_folder(const std::string& prefix);
[[nodiscard]] Status symlink_at(const char* target, int dir_fd, const char* name);
// renameat2(2); `flags` as RENAME_NOREPLACE, none for a plain renameat(2).
[[nodiscard]] Status rename_at(int from_dir, const char* from, int to_dir, const char* to, unsigned flags = 0);
[[nodiscard]] Status unlink_at(int dir_fd, const char* name, int flags = 0);

[[nodiscard]] Status sync_fd(int fd);
[[nodiscard]] Status change_mode(int fd, mode_t mode);
[[nodiscard]] Status truncate_fd(int fd, off_t length);

// pread(2): bytes read at `at`, 0 at end of file.
[[nodiscard]] Result<size_t> read_at(int fd, std::span<char> buffer, off_t at);
// Writes every byte at `at` onwards, repeating partial writes.
[[nodiscard]] Status write_all_at(int fd, std::string_view bytes, off_t at);

// Copies the bytes of `in` from `at` to the same offsets of `out`: `length` bytes, or to
// the end without one. Gives the bytes copied, fewer when `in` ended first. The kernel
// copies (copy_file_range) while `in_kernel` holds; should it refuse the pair of files
// before a byte is copied, `in_kernel` is cleared and a read and write loop goes on. The
// kernel's copy stops at the size a file reports: `read_past_size` has a read look past
// it (files under /proc report none).
[[nodiscard]] Result<uint64_t> copy_range(int in, int out, off_t at, std::optional<uint64_t> length, bool& in_kernel,
                                          bool read_past_size = false);

}  // namespace orvel::base::sys
