// The depth-first walk below a folder that search and the folder summary make: the folder
// added last is listed next, and no link is followed below the start (a link at the start
// is). Its descriptors are bounded whatever the depth: the folders near the start are
// held (see held_folders.h), and a folder further down is opened from the folder listed
// before it, which is kept open until then: directly when that is its parent, otherwise
// by climbing through ".." to its parent, each step checked against the folder that was
// there on the way down. Where a check fails (a folder was moved meanwhile) the folder is
// opened by its path below the nearest held folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/dir_reader.h"
#include "files/held_folders.h"

namespace orvel::files {

class TreeWalk {
 public:
  explicit TreeWalk(const std::string& top);

  // Opens the next folder to list; false when none is left. A folder that cannot be
  // opened is passed over, as one the user may not read.
  bool next();
  // The folder opened by next(), and its path (the start's text, joined with names).
  DirReader& reader() { return *m_reader; }
  const std::string& path() const { return m_path; }
  // Adds the subfolder `name` of the folder opened by next() to those still to list.
  void descend(std::string_view name);

  // The errno of a folder that could not be opened or listed for want of descriptors or
  // memory, which says nothing of the folder; 0 when none. Such a folder was not walked.
  int resource_error() const { return m_resource_error; }

 private:
  struct Pending {
    FolderRef ref;
    std::string path;
    size_t level = 0;  // folders between it and the start; the start is 0
  };
  struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId&) const = default;
  };
  std::expected<base::UniqueFd, int> open_pending(const Pending& folder);
  std::optional<base::UniqueFd> open_from_cursor(const Pending& folder);
  void note(int err);

  FolderHolds m_holds;
  std::vector<Pending> m_stack;
  // The folder being listed and those above it, by level.
  std::vector<FolderId> m_levels;
  FolderRef m_ref;
  std::string m_path;
  size_t m_level = 0;
  std::optional<DirReader> m_reader;
  std::shared_ptr<const HeldFolder> m_held;  // the current folder, once a subfolder needs it
  bool m_asked_hold = false;
  // The folder listed last, kept open to reach the next one from.
  base::UniqueFd m_cursor;
  size_t m_cursor_level = 0;
  int m_resource_error = 0;
};

}  // namespace orvel::files
