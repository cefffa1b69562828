#include "files/held_folders.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "files/path_rules.h"

namespace orvel::files {
namespace {

// One component after another, none of them followed when it is a link: the way of a
// kernel without openat2 (or a sandbox that refuses it). At most two descriptors at once.
std::expected<base::UniqueFd, int> open_by_steps(int dir_fd, std::string_view path, int flags) {
  base::UniqueFd step;
  int at = dir_fd;
  for (;;) {
    const size_t slash = path.find('/');
    const std::string name(path.substr(0, slash));
    if (slash == std::string_view::npos) {
      base::UniqueFd last(::openat(at, name.c_str(), flags));
      if (!last) return std::unexpected(errno);
      return last;
    }
    base::UniqueFd next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(errno);
    step = std::move(next);
    at = step.get();
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

HeldFolder::HeldFolder(base::UniqueFd fd, std::shared_ptr<size_t> count)
    : m_fd(std::move(fd)), m_count(std::move(count)) {
  ++*m_count;
}

HeldFolder::~HeldFolder() { --*m_count; }

std::shared_ptr<const HeldFolder> FolderHolds::hold(base::UniqueFd& fd) {
  if (*m_count >= m_limit || !fd) return nullptr;
  return std::make_shared<const HeldFolder>(std::move(fd), m_count);
}

FolderRef child_ref(const FolderRef& folder, const std::shared_ptr<const HeldFolder>& held, std::string_view name) {
  if (held) return {held, std::string(name)};
  return {folder.base, join_path(folder.path, name)};
}

std::expected<base::UniqueFd, int> open_ref(const FolderRef& ref, int flags, InnerLinks inner) {
  flags |= O_CLOEXEC;
  const int at = ref.base ? ref.base->fd() : AT_FDCWD;
  if (!ref.base || inner == InnerLinks::Yes || ref.path.find('/') == std::string::npos) {
    base::UniqueFd fd(::openat(at, ref.path.c_str(), flags));
    if (!fd) return std::unexpected(errno);
    return fd;
  }
  // No link on the way, the last component included unless it is opened as a path.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, at, ref.path.c_str(), &how, sizeof how);
  if (fd >= 0) return base::UniqueFd(static_cast<int>(fd));
  if (errno != ENOSYS && errno != EPERM) return std::unexpected(errno);
  return open_by_steps(at, ref.path, flags);
}

bool out_of_resources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

}  // namespace orvel::files
