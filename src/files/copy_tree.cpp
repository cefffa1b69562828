#include "files/copy_tree.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "files/create.h"
#include "files/dir_reader.h"
#include "files/fs_calls.h"
#include "files/held_folders.h"
#include "files/path_rules.h"

namespace orvel::files {
namespace {

namespace sys = base::sys;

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

struct Ids {
  FileId from;
  FileId onto;
};

FileId id_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// A folder being copied: the names its listing held, read whole before any is copied, and
// where its source and its copy are. Its descriptors are held while the budget allows;
// otherwise they are open only while its own entries are copied, and opened again by
// their paths after a subfolder.
struct Frame {
  std::vector<std::string> names;
  size_t next = 0;
  FolderRef from_ref, onto_ref;
  std::shared_ptr<const HeldFolder> from_held, onto_held;
  UniqueFd from_open, onto_open;
  struct stat from_info {};  // the source folder, whose bits and time the copy takes
  Ids ids;

  int from_fd() const { return from_held ? from_held->fd() : from_open.get(); }
  int onto_fd() const { return onto_held ? onto_held->fd() : onto_open.get(); }
};

class Copier {
 public:
  Copier(Links links, Times times) : m_links(links), m_times(times), m_mask(creation_mask()) {}

  ov::Result<std::string> copy_top(const std::string& source, const std::string& target) {
    OV_TRY(from, open_path_at(AT_FDCWD, source.c_str(), follow()));
    const Kind kind = kind_of(from.info.st_mode);
    if (auto refused = refusal(kind)) return ov::fail(*refused);
    switch (kind) {
      case Kind::Folder: {
        if (const auto above = parent_path(target)) OV_TRY_STATUS(create_folders(std::string(*above)));
        OV_TRY(listing, reopen_folder(from));
        OV_TRY(made, create_unique(target, [](const std::string& path) {
                 return sys::make_folder_at(AT_FDCWD, path.c_str(), kPrivateFolder);
               }));
        OV_TRY(onto, open_folder_at(AT_FDCWD, made.c_str(), Follow::No));
        OV_TRY_STATUS(copy_folders(std::move(listing), {nullptr, source}, std::move(onto), {nullptr, made}));
        return made;
      }
      case Kind::Link: {
        OV_TRY(points_to, read_link(AT_FDCWD, source.c_str()));
        OV_TRY(made, create_unique(target, [&](const std::string& path) {
                 return sys::symlink_at(points_to.c_str(), AT_FDCWD, path.c_str());
               }));
        OV_TRY_STATUS(keep_link_time(AT_FDCWD, made.c_str(), from.info));
        return made;
      }
      default: {
        OV_TRY(in, reopen_file(from));
        UniqueFd onto;
        OV_TRY(made, create_unique(target, [&](const std::string& path) -> sys::Status {
                 auto file = create_file_at(AT_FDCWD, path.c_str(), from.info.st_mode);
                 if (!file) return std::unexpected(file.error());
                 onto = std::move(*file);
                 return {};
               }));
        OV_TRY_STATUS(finish_file(in.get(), from.info, onto.get()));
        return made;
      }
    }
  }

 private:
  // What a folder of the copy is made with until its contents are in: no one else may
  // look inside meanwhile, and its owner may write whatever bits the source has.
  static constexpr mode_t kPrivateFolder = 0700;

  Follow follow() const { return m_links == Links::Follow ? Follow::Yes : Follow::No; }
  // A move never follows a link; a copy follows them everywhere, as paths do.
  InnerLinks inner_links() const { return m_links == Links::Follow ? InnerLinks::Yes : InnerLinks::No; }

  static sys::Result<UniqueFd> create_file_at(int dir_fd, const char* name, mode_t mode) {
    return sys::open_at(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode & 0777);
  }

  // The modification time of `info`, for a move; the access time is the copy's own.
  std::optional<std::array<struct timespec, 2>> kept_times(const struct stat& info) const {
    if (m_times != Times::Kept) return std::nullopt;
    return std::array<struct timespec, 2>{{{0, UTIME_OMIT}, info.st_mtim}};
  }

  ov::Status keep_link_time(int dir_fd, const char* name, const struct stat& info) const {
    if (auto times = kept_times(info))
      if (::utimensat(dir_fd, name, times->data(), AT_SYMLINK_NOFOLLOW) != 0) return ov::fail(ov::last_os_error());
    return {};
  }

  ov::Status finish_file(int from, const struct stat& info, int onto) {
    OV_TRY_STATUS(copy_file_data(from, onto, info, m_clone));
    // The creation mask narrowed the bits at open; the copy has its source's.
    const mode_t bits = info.st_mode & 0777;
    if ((bits & ~m_mask) != bits) OV_TRY_STATUS(sys::change_mode(onto, bits));
    if (auto times = kept_times(info))
      if (::futimens(onto, times->data()) != 0) return ov::fail(ov::last_os_error());
    return {};
  }

  // A folder's copy, once everything in it is there: its source's permission bits (set-id
  // and sticky bits left out, as for files) and, for a move, its time.
  ov::Status finish_folder(const struct stat& info, int onto) const {
    const mode_t bits = info.st_mode & 0777;
    if (bits != (kPrivateFolder & ~m_mask)) OV_TRY_STATUS(sys::change_mode(onto, bits));
    if (auto times = kept_times(info))
      if (::futimens(onto, times->data()) != 0) return ov::fail(ov::last_os_error());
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

  // Starts copying the folder listed by `listing` into the new, empty folder `onto`.
  ov::Status enter(std::vector<Frame>& frames, UniqueFd listing, FolderRef from_ref, UniqueFd onto,
                   FolderRef onto_ref) {
    Frame frame;
    OV_TRY(from_info, sys::stat_fd(listing.get()));
    OV_TRY(onto_info, sys::stat_fd(onto.get()));
    frame.from_info = from_info;
    frame.ids = {id_of(from_info), id_of(onto_info)};
    // A folder already being copied further up: a link leads back into it.
    for (const Frame& above : frames)
      if (above.ids.from == frame.ids.from) return ov::fail(ov::os_error_text(ELOOP));
    DirReader reader(std::move(listing));
    while (auto item = reader.next()) frame.names.emplace_back(item->name);
    if (reader.error()) return ov::fail(ov::os_error_text(reader.error()));
    listing = reader.release_fd();
    frame.from_ref = std::move(from_ref);
    frame.onto_ref = std::move(onto_ref);
    frame.from_held = m_holds.hold(listing);
    frame.onto_held = m_holds.hold(onto);
    frame.from_open = std::move(listing);
    frame.onto_open = std::move(onto);
    frames.push_back(std::move(frame));
    return {};
  }

  // Opens `ref` again, as the folder `id` it was.
  ov::Result<UniqueFd> reopen(const FolderRef& ref, int flags, InnerLinks inner, const FileId& id) {
    auto fd = open_ref(ref, O_RDONLY | O_DIRECTORY | O_NOCTTY | flags, inner);
    if (!fd) return ov::fail(ov::os_error_text(fd.error()));
    OV_TRY(info, sys::stat_fd(fd->get()));
    // Something else was put in its place meanwhile.
    if (id_of(info) != id) return ov::fail(ov::os_error_text(ENOENT));
    return std::move(*fd);
  }

  // The folders of `parent` reached again from those of `done`, its subfolder, through
  // "..", when that leads where the copy came from (a copy that followed a link into
  // `done` does not); otherwise open_again() opens them by their paths.
  static void climb_back(const Frame& done, Frame& parent) {
    auto up = [](int from, const FileId& expected) {
      UniqueFd fd(::openat(from, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      struct stat info {};
      if (fd && (::fstat(fd.get(), &info) != 0 || id_of(info) != expected)) fd.reset();
      return fd;
    };
    if (!parent.from_held && !parent.from_open) parent.from_open = up(done.from_fd(), parent.ids.from);
    if (!parent.onto_held && !parent.onto_open) parent.onto_open = up(done.onto_fd(), parent.ids.onto);
  }

  ov::Status open_again(Frame& frame) {
    if (!frame.from_held && !frame.from_open) {
      OV_TRY(fd, reopen(frame.from_ref, m_links == Links::Follow ? 0 : O_NOFOLLOW, inner_links(), frame.ids.from));
      frame.from_open = std::move(fd);
    }
    if (!frame.onto_held && !frame.onto_open) {
      OV_TRY(fd, reopen(frame.onto_ref, O_NOFOLLOW, InnerLinks::No, frame.ids.onto));
      frame.onto_open = std::move(fd);
    }
    return {};
  }

  // Copies what the folder `from` holds into the new, empty folder `onto`, depth first in
  // listing order.
  ov::Status copy_folders(UniqueFd from, FolderRef from_ref, UniqueFd onto, FolderRef onto_ref) {
    std::vector<Frame> frames;
    OV_TRY_STATUS(enter(frames, std::move(from), std::move(from_ref), std::move(onto), std::move(onto_ref)));
    while (!frames.empty()) {
      Frame& frame = frames.back();
      OV_TRY_STATUS(open_again(frame));
      if (frame.next == frame.names.size()) {
        OV_TRY_STATUS(finish_folder(frame.from_info, frame.onto_fd()));
        if (frames.size() > 1) climb_back(frame, frames[frames.size() - 2]);
        frames.pop_back();
        continue;
      }
      const std::string& name = frame.names[frame.next++];
      OV_TRY(child, open_path_at(frame.from_fd(), name.c_str(), follow()));
      const Kind kind = kind_of(child.info.st_mode);
      if (auto refused = refusal(kind)) return ov::fail(*refused);
      switch (kind) {
        case Kind::Folder: {
          OV_TRY(listing, reopen_folder(child));
          OV_TRY_STATUS(sys::make_folder_at(frame.onto_fd(), name.c_str(), kPrivateFolder));
          OV_TRY(made, open_folder_at(frame.onto_fd(), name.c_str(), Follow::No));
          FolderRef from_child = child_ref(frame.from_ref, frame.from_held, name);
          FolderRef onto_child = child_ref(frame.onto_ref, frame.onto_held, name);
          // Descriptors not held are given back while the subfolder is copied.
          frame.from_open.reset();
          frame.onto_open.reset();
          OV_TRY_STATUS(
              enter(frames, std::move(listing), std::move(from_child), std::move(made), std::move(onto_child)));
          break;
        }
        case Kind::Link: {
          OV_TRY(points_to, read_link(frame.from_fd(), name.c_str()));
          OV_TRY_STATUS(sys::symlink_at(points_to.c_str(), frame.onto_fd(), name.c_str()));
          OV_TRY_STATUS(keep_link_time(frame.onto_fd(), name.c_str(), child.info));
          break;
        }
        default: {
          OV_TRY(in, reopen_file(child));
          OV_TRY(made, create_file_at(frame.onto_fd(), name.c_str(), child.info.st_mode));
          OV_TRY_STATUS(finish_file(in.get(), child.info, made.get()));
          break;
        }
      }
    }
    return {};
  }

  Links m_links;
  Times m_times;
  mode_t m_mask;
  // Whether a clone may still work on this destination; one refusal is enough to know.
  bool m_clone = true;
  FolderHolds m_holds;
};

}  // namespace

ov::Status copy_file_data(int in, int out, const struct stat& source, bool& clone) {
  // A clone shares the blocks where the file system can; nothing to copy.
  if (clone) {
    if (::ioctl(out, FICLONE, in) == 0) return {};
    clone = errno != EOPNOTSUPP && errno != ENOTTY && errno != EXDEV && errno != EINVAL;
  }
  bool in_kernel = true;
  off_t at = 0;
  // Fewer blocks than the size needs: there are holes to keep.
  const bool sparse = source.st_size > 0 && source.st_blocks * 512 < source.st_size;
  while (sparse) {
    const off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
      // Only a hole is left: the copy ends there, as long as the source is now.
      OV_TRY(now, sys::stat_fd(in));
      if (now.st_size > at) OV_TRY_STATUS(sys::truncate_fd(out, now.st_size));
      return {};
    }
    if (data < 0) break;  // no hole search here: copy the rest as a stream
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      at = data;
      break;
    }
    OV_TRY(copied, sys::copy_range(in, out, data, static_cast<uint64_t>(hole - data), in_kernel));
    at = data + static_cast<off_t>(copied);
    if (copied < static_cast<uint64_t>(hole - data)) return {};  // the source shrank meanwhile
  }
  // To the end, whatever size the file reported: files under /proc report none, and the
  // kernel's copy stops at the size it knows.
  OV_TRY_STATUS(sys::copy_range(in, out, at, std::nullopt, in_kernel, source.st_size == 0));
  return {};
}

ov::Result<std::string> copy_to_free_name(const std::string& source, const std::string& target, Links links,
                                          Times times) {
  return Copier(links, times).copy_top(source, target);
}

}  // namespace orvel::files
