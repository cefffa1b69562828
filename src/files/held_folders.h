// Folders of a walk or a copy, opened below a small, fixed number of held descriptors.
// A folder whose subfolders wait keeps its descriptor while the budget allows, and they
// are opened by name relative to it; past the budget they are opened by their path below
// the nearest held folder. So whatever the depth of a tree, a walk holds at most the
// budget and a few descriptors more, and only the length of a path limits how deep it
// goes.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "orvel/base/unique_fd.h"

namespace orvel::files {

// Descriptors one walk or copy keeps for the folders below them.
inline constexpr size_t kHeldFolders = 16;

// A folder's descriptor, kept while folders below it are named relative to it.
class HeldFolder {
 public:
  HeldFolder(base::UniqueFd fd, std::shared_ptr<size_t> count);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd() const { return m_fd.get(); }

 private:
  base::UniqueFd m_fd;
  std::shared_ptr<size_t> m_count;  // the budget's count of held descriptors
};

// Where a folder is: `path` below `base`, or, with no base, `path` itself as the walk was
// given it (resolved from the working folder).
struct FolderRef {
  std::shared_ptr<const HeldFolder> base;
  std::string path;
};

// Whether links on the way from the base to the last component are followed. The last
// component follows the open flags (O_NOFOLLOW). With Links::No such a path never leaves
// the tree below its base.
enum class InnerLinks { Yes, No };

class FolderHolds {
 public:
  explicit FolderHolds(size_t limit = kHeldFolders) : m_limit(limit) {}

  // Keeps `fd` (moved in) as the base of the folders below it while the budget allows;
  // none, with `fd` left as it was, once the budget is spent.
  std::shared_ptr<const HeldFolder> hold(base::UniqueFd& fd);
  bool can_hold() const { return *m_count < m_limit; }

 private:
  size_t m_limit;
  std::shared_ptr<size_t> m_count = std::make_shared<size_t>(0);
};

// The entry `name` of the folder at `folder`, which is held as `held` (or not held).
FolderRef child_ref(const FolderRef& folder, const std::shared_ptr<const HeldFolder>& held, std::string_view name);

// Opens `ref` with `flags` (O_CLOEXEC is added); the errno on failure.
std::expected<base::UniqueFd, int> open_ref(const FolderRef& ref, int flags, InnerLinks inner);

// Failures that say nothing of the folder: this process ran out of descriptors or memory.
bool out_of_resources(int err);

}  // namespace orvel::files
