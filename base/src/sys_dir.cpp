/*
 * Reads directories relative to an open descriptor, either entry by entry through a Dir stream or
 * as raw records from getdents64.
 */
#include "orvel/base/sys_dir.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "orvel/base/sys_files.h"

namespace orvel::base::sys {

void Dir::Closer::operator()(DIR* dir) const { ::closedir(dir); }

// Null stands for the end, a read error and an empty Dir alike.
const dirent* Dir::next() { return m_dir ? ::readdir(m_dir.get()) : nullptr; }

int Dir::fd() const { return m_dir ? ::dirfd(m_dir.get()) : -1; }

Result<Dir> open_dir_at(int dir_fd, const char* name) {
  auto fd = open_at(dir_fd, name, O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(fd.error());
  Dir dir(::fdopendir(fd->get()));
  // On failure `fd` still owns the descriptor and closes it.
  if (!dir) return fail_last();
  fd->release();  // the stream owns it now
  return dir;
}

Result<size_t> read_dir_entries(int fd, std::span<char> buffer) {
  const long n = retry_interrupted([&] { return ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size()); });
  // Zero means the end of the directory.
  if (n < 0) return fail_last();
  return static_cast<size_t>(n);
}

}  // namespace orvel::base::sys
