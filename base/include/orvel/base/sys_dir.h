// Folder listings (see sys.h): an owned DIR stream, and the kernel's batches of entries
// for readers that keep their own buffer.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <memory>
#include <span>

#include "orvel/base/sys.h"

namespace orvel::base::sys {

// An open DIR stream, closed with its owner.
class Dir {
 public:
  Dir() = default;
  explicit Dir(DIR* dir) : m_dir(dir) {}
  explicit operator bool() const { return m_dir != nullptr; }
  // The next entry ("." and ".." among them), valid until the next call; null at the end.
  const dirent* next();
  int fd() const;

 private:
  struct Closer {
    void operator()(DIR* dir) const;
  };
  std::unique_ptr<DIR, Closer> m_dir;
};

// The folder `name` in `dir_fd` (or AT_FDCWD) opened for listing.
[[nodiscard]] Result<Dir> open_dir_at(int dir_fd, const char* name);

// getdents64(2): fills `buffer` with the next linux_dirent64 records of the folder `fd`;
// the bytes filled, 0 at the end of the listing.
[[nodiscard]] Result<size_t> read_dir_entries(int fd, std::span<char> buffer);

}  // namespace orvel::base::sys
