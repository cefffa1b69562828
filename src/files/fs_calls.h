// How the file manager reaches entries, on the system calls of base/sys_files.h: names
// relative to an open folder descriptor (or AT_FDCWD) so a walk never walks a path again,
// an entry opened as a path first and for what it is only then, and automounts left
// untriggered.
#pragma once

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "orvel/base/result.h"
#include "orvel/base/sys_files.h"
#include "orvel/base/unique_fd.h"

namespace orvel::files {

using base::UniqueFd;

enum class Follow { Yes, No };

// Which metadata statx should ask for.
inline constexpr unsigned kEntryMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

[[nodiscard]] base::sys::Result<struct statx> stat_at(int dir_fd, const char* name, Follow follow, unsigned mask);

// A folder opened for listing. With Follow::No a link in the last component is refused.
ov::Result<UniqueFd> open_folder_at(int dir_fd, const char* name, Follow follow);

// An entry opened as a path only, which never runs a device's or a pipe's open; what it
// is comes from that descriptor, and only then is the same entry opened for what it is.
struct PathOpen {
  UniqueFd fd;
  struct stat info;
};
ov::Result<PathOpen> open_path_at(int dir_fd, const char* name, Follow follow);
// The regular file or the folder of a path descriptor, opened for reading or listing.
ov::Result<UniqueFd> reopen_file(const PathOpen& entry);
ov::Result<UniqueFd> reopen_folder(const PathOpen& entry);

// Renames `from` to `to` unless `to` exists (EEXIST). Where the file system has no
// no-replace rename, a look at `to` just before a plain rename is all there is.
[[nodiscard]] base::sys::Status rename_no_replace(const std::string& from, const std::string& to);

}  // namespace orvel::files
