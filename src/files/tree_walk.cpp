#include "files/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/path_rules.h"

namespace orvel::files {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;

}  // namespace

TreeWalk::TreeWalk(const std::string& top) { m_stack.push_back({{nullptr, top}, top, 0}); }

void TreeWalk::note(int err) {
  if (out_of_resources(err) && m_resource_error == 0) m_resource_error = err;
}

std::optional<base::UniqueFd> TreeWalk::open_from_cursor(const Pending& folder) {
  // The folder's parent lies on the way down to the cursor: the walk takes the folders it
  // added last first, so everything listed since the folder was added lies below its
  // parent.
  const size_t parent = folder.level - 1;
  if (!m_cursor || m_cursor_level < parent || m_levels.size() <= m_cursor_level) return std::nullopt;
  base::UniqueFd up;
  int at = m_cursor.get();
  for (size_t level = m_cursor_level; level > parent; --level) {
    base::UniqueFd step(::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!step || ::fstat(step.get(), &info) != 0 || FolderId{info.st_dev, info.st_ino} != m_levels[level - 1])
      return std::nullopt;
    up = std::move(step);
    at = up.get();
  }
  const auto name = file_name(folder.ref.path);
  if (!name) return std::nullopt;
  return base::UniqueFd(::openat(at, std::string(*name).c_str(), kFolderFlags | O_NOFOLLOW));
}

std::expected<base::UniqueFd, int> TreeWalk::open_pending(const Pending& folder) {
  // The start is followed when it is a link; nothing below it is.
  if (folder.level == 0) return open_ref(folder.ref, kFolderFlags, InnerLinks::No);
  const bool by_name = folder.ref.base && folder.ref.path.find('/') == std::string::npos;
  if (!by_name)
    if (auto fd = open_from_cursor(folder)) {
      if (*fd) return std::move(*fd);
      return std::unexpected(errno);
    }
  return open_ref(folder.ref, kFolderFlags | O_NOFOLLOW, InnerLinks::No);
}

bool TreeWalk::next() {
  if (m_reader) {
    note(m_reader->error());
    m_cursor = m_reader->release_fd();
    m_cursor_level = m_level;
  }
  m_reader.reset();
  m_held.reset();
  while (!m_stack.empty()) {
    Pending folder = std::move(m_stack.back());
    m_stack.pop_back();
    auto fd = open_pending(folder);
    if (!fd) {
      note(fd.error());
      continue;
    }
    struct stat info {};
    ::fstat(fd->get(), &info);
    m_levels.resize(folder.level);
    m_levels.push_back({info.st_dev, info.st_ino});
    m_ref = std::move(folder.ref);
    m_path = std::move(folder.path);
    m_level = folder.level;
    m_reader.emplace(std::move(*fd));
    m_asked_hold = false;
    return true;
  }
  m_cursor.reset();
  return false;
}

void TreeWalk::descend(std::string_view name) {
  if (!m_asked_hold) {
    m_asked_hold = true;
    // Without a copy (none to spare) the subfolders are named below this folder's base.
    if (m_holds.can_hold()) {
      base::UniqueFd copy(::fcntl(m_reader->fd(), F_DUPFD_CLOEXEC, 0));
      m_held = m_holds.hold(copy);
    }
  }
  m_stack.push_back({child_ref(m_ref, m_held, name), join_path(m_path, name), m_level + 1});
}

}  // namespace orvel::files
