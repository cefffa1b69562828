// The entries of an open folder, read in large batches straight from the kernel. "." and
// ".." are never given; a read error ends the listing like its end.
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

 private:
  base::UniqueFd m_fd;
  std::vector<char> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_done = false;
};

// A folder met on a walk, open for listing: its descriptor is shared with the
// subfolders waiting below it, which are opened relative to it.
struct WalkFolder {
  std::shared_ptr<base::UniqueFd> fd;
  DirReader reader;
};

// Opens `name` in the folder `parent` without following a link, or, with no parent, the
// walk's start `name` (a link there is followed). None when it cannot be listed.
std::optional<WalkFolder> open_walk_folder(const std::shared_ptr<base::UniqueFd>& parent, const std::string& name);

}  // namespace orvel::files
