#include "orvel/base/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "orvel/base/nul.h"
#include "orvel/base/sys.h"

namespace orvel::base {

ov::Result<BoundedRead> read_file_bounded(const std::string& path, size_t cap, FinalLink link) {
  return read_file_bounded_at(AT_FDCWD, path, cap, link);
}

ov::Result<BoundedRead> read_file_bounded_at(int dir_fd, const std::string& path, size_t cap, FinalLink link) {
  OV_TRY_STATUS(refuse_nul(path));
  // The path is first opened as a place only, which opens no device or FIFO; the file
  // itself is opened for reading once it is known to be a regular one.
  int flags = O_PATH | O_CLOEXEC;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  UniqueFd place(::openat(dir_fd, path.c_str(), flags));
  if (!place) return ov::fail(ov::last_os_error());
  struct stat st {};
  if (::fstat(place.get(), &st) != 0) return ov::fail(ov::last_os_error());
  if (S_ISLNK(st.st_mode)) return ov::fail(ov::os_error_text(ELOOP));
  if (!S_ISREG(st.st_mode)) return ov::fail(std::string(kNotRegularFileError));
  const std::string reopen = "/proc/self/fd/" + std::to_string(place.get());
  UniqueFd fd(::open(reopen.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return ov::fail(ov::last_os_error());

  BoundedRead out;
  // The size is a hint only: files under /proc report 0 and a file may grow meanwhile.
  if (st.st_size > 0) out.bytes.reserve(std::min<size_t>(cap, static_cast<size_t>(st.st_size)));
  char buffer[16384];
  for (;;) {
    size_t room = cap - out.bytes.size();
    // One byte past the cap tells whether the file holds more.
    size_t want = std::min(sizeof buffer, room + 1);
    auto n = sys::read_some(fd.get(), std::span(buffer, want));
    if (!n) return ov::fail(n.error().text());
    if (*n == 0) break;
    if (*n > room) {
      out.bytes.append(buffer, room);
      out.larger = true;
      break;
    }
    out.bytes.append(buffer, *n);
  }
  return out;
}

}  // namespace orvel::base
