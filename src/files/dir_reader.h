// The entries of an open folder, read in large batches straight from the kernel. "." and
// ".." are never given; a read error ends the listing like its end, and is kept.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/base/unique_fd.h"

namespace orvel::files {

struct DirEntry {
  std::string_view name;  // valid until the next call of next()
  unsigned char type;     // DT_DIR, DT_LNK, ... or DT_UNKNOWN
};

class DirReader {
 public:
  explicit DirReader(base::UniqueFd fd);
  int fd() const { return m_fd.get(); }
  std::optional<DirEntry> next();
  // The errno of the read that ended the listing; 0 when it came to its end.
  int error() const { return m_error; }
  // The folder's descriptor, once the listing is done with it.
  base::UniqueFd release_fd() { return std::move(m_fd); }

 private:
  base::UniqueFd m_fd;
  int m_error = 0;
  std::unique_ptr<char[]> m_buffer;  // filled by the kernel: never cleared first
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_done = false;
};

}  // namespace orvel::files
