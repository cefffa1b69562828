// The system calls the file manager makes, each wrapped once: errno becomes the error
// text, and every descriptor is close-on-exec. Names relative to an open folder
// descriptor (or AT_FDCWD) so a walk never walks a path again.
#pragma once

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "orvel/base/result.h"
#include "orvel/base/unique_fd.h"

namespace orvel::files {

using base::UniqueFd;

enum class Follow { Yes, No };

// Which metadata statx should ask for.
inline constexpr unsigned kEntryMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// statx(2); the errno on failure.
std::optional<int> stat_at(int dir_fd, const char* name, Follow follow, unsigned mask, struct statx& out);

// A folder opened for listing. With Follow::No a link in the last component is refused.
ov::Result<UniqueFd> open_folder_at(int dir_fd, const char* name, Follow follow);

// Opens a regular file for reading and nothing else: the entry is first opened as a
// path only (which never runs a device's open), and only when that is a regular file is
// the same file opened for reading. `kind_of` receives the mode of what was found.
struct RegularOpen {
  UniqueFd fd;       // invalid when the entry is not a regular file
  struct stat info;  // of what was found
};
ov::Result<RegularOpen> open_regular_at(int dir_fd, const char* name, Follow follow);

// The errno of a call that failed as an error text.
std::string os_text(int err);

}  // namespace orvel::files
