// The entries of an open folder, read in large batches straight from the kernel. "." and
// ".." are never given; a read error ends the listing like its end.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <optional>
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

 private:
  base::UniqueFd m_fd;
  std::vector<char> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_done = false;
};

}  // namespace orvel::files
