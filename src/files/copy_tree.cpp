#include "files/copy_tree.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "files/create.h"
#include "files/dir_reader.h"
#include "files/fs_calls.h"
#include "files/path_rules.h"

namespace orvel::files {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kKernelStep = 1 << 30;

bool copy_range_unsupported(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM || err == EBADF;
}

// Copies up to `length` bytes at `at` (to the end when length is 0 and `to_end`); gives
// the bytes copied, fewer when the source ended first.
ov::Result<uint64_t> copy_range(int in, int out, off_t at, uint64_t length, bool to_end, bool& in_kernel,
                                bool read_past_size = false) {
  uint64_t done = 0;
  // One buffer per thread, kept: most files end in the first read.
  thread_local std::vector<char> buffer;
  while (to_end || done < length) {
    // The kernel takes large steps; the read and write loop goes through one buffer.
    const uint64_t step = in_kernel ? kKernelStep : kChunk;
    const size_t want = static_cast<size_t>(to_end ? step : std::min<uint64_t>(step, length - done));
    ssize_t n = -1;
    if (in_kernel) {
      off_t from = at + static_cast<off_t>(done);
      off_t onto = from;
      n = ::copy_file_range(in, &from, out, &onto, want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && copy_range_unsupported(errno) && done == 0) {
        in_kernel = false;
        continue;
      }
      // The kernel stops at the size the file reports; only a read tells where it ends.
      if (n == 0 && read_past_size) {
        in_kernel = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(kChunk);
      n = ::pread(in, buffer.data(), want, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      for (ssize_t written = 0; n > 0 && written < n;) {
        const ssize_t w = ::pwrite(out, buffer.data() + written, static_cast<size_t>(n - written),
                                   at + static_cast<off_t>(done) + written);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return ov::fail(ov::last_os_error());
        written += w;
      }
    }
    if (n < 0) return ov::fail(ov::last_os_error());
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return done;
}

enum class Kind { Folder, File, Link, Socket, Other };

Kind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISREG(mode)) return Kind::File;
  if (S_ISLNK(mode)) return Kind::Link;
  if (S_ISSOCK(mode)) return Kind::Socket;
  return Kind::Other;
}

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

// The refusal for what cannot be copied; none for a folder, a file or a link.
std::optional<std::string> refusal(Kind kind) {
  if (kind == Kind::Socket) return ov::os_error_text(ENXIO);  // what opening a socket answers
  if (kind == Kind::Other) return std::string(kNotAFileError);
  return std::nullopt;
}

// The process's file-creation mask, read without changing it.
mode_t creation_mask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 07777;  // unknown: always set the bits
}

class Copier {
 public:
  explicit Copier(Links links) : m_links(links), m_mask(creation_mask()) {}

  ov::Result<std::string> copy_top(const std::string& source, const std::string& target) {
    OV_TRY(from, open_path_at(AT_FDCWD, source.c_str(), follow()));
    const Kind kind = kind_of(from.info.st_mode);
    if (auto refused = refusal(kind)) return ov::fail(*refused);
    switch (kind) {
      case Kind::Folder: {
        if (const auto above = parent_path(target)) OV_TRY_STATUS(create_folders(std::string(*above)));
        OV_TRY(listing, reopen_folder(from));
        OV_TRY(made, create_unique(
                         target, [](const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }));
        OV_TRY(onto, open_folder_at(AT_FDCWD, made.c_str(), Follow::No));
        OV_TRY_STATUS(copy_folder(std::move(listing), from.info, onto.get()));
        return made;
      }
      case Kind::Link: {
        OV_TRY(points_to, read_link(AT_FDCWD, source.c_str()));
        return create_unique(target, [&](const std::string& path) {
          return ::symlink(points_to.c_str(), path.c_str()) == 0 ? 0 : errno;
        });
      }
      default: {
        OV_TRY(in, reopen_file(from));
        UniqueFd onto;
        OV_TRY(made, create_unique(target, [&](const std::string& path) {
                 onto = create_file_at(AT_FDCWD, path.c_str(), from.info.st_mode);
                 return onto ? 0 : errno;
               }));
        OV_TRY_STATUS(finish_file(in.get(), from.info, onto.get()));
        return made;
      }
    }
  }

 private:
  Follow follow() const { return m_links == Links::Follow ? Follow::Yes : Follow::No; }

  static UniqueFd create_file_at(int dir_fd, const char* name, mode_t mode) {
    return UniqueFd(
        ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode & 0777));
  }

  ov::Status finish_file(int from, const struct stat& info, int onto) {
    OV_TRY_STATUS(copy_file_data(from, onto, info, m_clone));
    // The creation mask narrowed the bits at open; the copy has its source's.
    const mode_t bits = info.st_mode & 0777;
    if ((bits & ~m_mask) != bits && ::fchmod(onto, bits) != 0) return ov::fail(ov::last_os_error());
    return {};
  }

  static ov::Result<std::string> read_link(int dir_fd, const char* name) {
    std::string target(256, '\0');
    for (;;) {
      const ssize_t n = ::readlinkat(dir_fd, name, target.data(), target.size());
      if (n < 0) return ov::fail(ov::last_os_error());
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        return target;
      }
      target.resize(target.size() * 2);
    }
  }

  // Copies what the folder `from` (described by `self`) holds into the new, empty folder
  // `onto`.
  ov::Status copy_folder(UniqueFd from, const struct stat& self, int onto) {
    const FileId id{self.st_dev, self.st_ino};
    // A folder already being copied further up: a link leads back into it.
    if (std::find(m_chain.begin(), m_chain.end(), id) != m_chain.end()) return ov::fail(ov::os_error_text(ELOOP));
    m_chain.push_back(id);
    const int from_fd = from.get();
    DirReader reader(UniqueFd(::fcntl(from_fd, F_DUPFD_CLOEXEC, 0)));
    if (reader.fd() < 0) return ov::fail(ov::last_os_error());
    std::string name;
    while (auto item = reader.next()) {
      name.assign(item->name);
      OV_TRY_STATUS(copy_child(from_fd, onto, name.c_str()));
    }
    m_chain.pop_back();
    return {};
  }

  ov::Status copy_child(int from_dir, int onto_dir, const char* name) {
    OV_TRY(from, open_path_at(from_dir, name, follow()));
    const Kind kind = kind_of(from.info.st_mode);
    if (auto refused = refusal(kind)) return ov::fail(*refused);
    switch (kind) {
      case Kind::Folder: {
        OV_TRY(listing, reopen_folder(from));
        if (::mkdirat(onto_dir, name, 0777) != 0) return ov::fail(ov::last_os_error());
        OV_TRY(onto, open_folder_at(onto_dir, name, Follow::No));
        return copy_folder(std::move(listing), from.info, onto.get());
      }
      case Kind::Link: {
        OV_TRY(points_to, read_link(from_dir, name));
        if (::symlinkat(points_to.c_str(), onto_dir, name) != 0) return ov::fail(ov::last_os_error());
        return {};
      }
      default: {
        OV_TRY(in, reopen_file(from));
        UniqueFd onto = create_file_at(onto_dir, name, from.info.st_mode);
        if (!onto) return ov::fail(ov::last_os_error());
        return finish_file(in.get(), from.info, onto.get());
      }
    }
  }

  Links m_links;
  mode_t m_mask;
  // Whether a clone may still work on this destination; one refusal is enough to know.
  bool m_clone = true;
  std::vector<FileId> m_chain;
};

}  // namespace

ov::Status copy_file_data(int in, int out, const struct stat& source, bool& clone) {
  // A clone shares the blocks where the file system can; nothing to copy.
  if (clone) {
    if (::ioctl(out, FICLONE, in) == 0) return {};
    clone = errno != EOPNOTSUPP && errno != ENOTTY && errno != EXDEV && errno != EINVAL;
  }
  bool in_kernel = true;
  struct stat info = source;
  off_t at = 0;
  // Fewer blocks than the size needs: there are holes to keep.
  const bool sparse = info.st_size > 0 && info.st_blocks * 512 < info.st_size;
  while (sparse) {
    const off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
      // Only a hole is left: the copy ends there, as long as the source is now.
      if (::fstat(in, &info) != 0) return ov::fail(ov::last_os_error());
      if (info.st_size > at && ::ftruncate(out, info.st_size) != 0) return ov::fail(ov::last_os_error());
      return {};
    }
    if (data < 0) break;  // no hole search here: copy the rest as a stream
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      at = data;
      break;
    }
    OV_TRY(copied, copy_range(in, out, data, static_cast<uint64_t>(hole - data), false, in_kernel));
    at = data + static_cast<off_t>(copied);
    if (copied < static_cast<uint64_t>(hole - data)) return {};  // the source shrank meanwhile
  }
  // To the end, whatever size the file reported: files under /proc report none, and the
  // kernel's copy stops at the size it knows.
  OV_TRY(copied, copy_range(in, out, at, 0, true, in_kernel, source.st_size == 0));
  (void)copied;
  return {};
}

ov::Result<std::string> copy_to_free_name(const std::string& source, const std::string& target, Links links) {
  return Copier(links).copy_top(source, target);
}

}  // namespace orvel::files
