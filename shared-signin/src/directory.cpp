/*
 * Works out where the user's shared sign-in directory lives and opens it as a checked descriptor.
 * The path comes from the environment, with a hash of HOME in the name so that different homes
 * normally get different directories. Opening goes in a fixed order: create if asked, judge the
 * parent, open, then inspect the open descriptor rather than the path. Under a parent others can
 * write to, the checks are strict; elsewhere a wrong mode is tolerated.
 */
#include "orvel/signin/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "orvel/base/env.h"
#include "orvel/base/nul.h"
#include "orvel/base/result.h"
#include "orvel/base/sys_files.h"
#include "orvel/base/utf8.h"

namespace orvel::signin {
namespace {

std::string join(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// A parent that others may write to is a shared place: someone else could have made
// the directory, or a link in its stead, before we did.
bool in_shared_place(const std::string& path) {
  // Trailing slashes go first, so "/tmp/a/" gives the parent "/tmp" and not "/tmp/a".
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos)
    parent = ".";
  else
    parent = slash == 0 ? "/" : parent.substr(0, slash);
  struct stat st {};
  // A parent that cannot be examined counts as shared, which selects the stricter checks.
  if (::stat(parent.c_str(), &st) != 0) return true;
  return (st.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

constexpr char kNotPrivate[] = "the shared sign-in directory is not a private directory of this user";

}  // namespace

uint32_t home_hash(std::string_view bytes) {
  uint32_t h = 0x84222325u;
  for (unsigned char b : bytes) h = (h ^ b) * 0x1B3u;
  return h;
}

// Eight hex digits and the NUL fill the buffer exactly. A missing home hashes like an empty one:
// the loop never runs, giving "orvel-signin-84222325".
std::string shared_signin_dir_name(std::optional<std::string_view> home) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", home_hash(home.value_or(std::string_view())));
  return std::string("orvel-signin-") + hex;
}

std::string shared_signin_dir() {
  // The override is the whole path, with no hashed name added. In all these variables an empty
  // value counts as unset.
  if (auto dir = base::env_value("ORVEL_SIGNIN_DIR"); dir && !dir->empty()) return std::string(*dir);
  std::string_view base = "/tmp";
  if (auto runtime = base::env_value("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
    base = *runtime;
  else if (auto tmp = base::env_value("TMPDIR"); tmp && !tmp->empty())
    base = *tmp;
  auto home = base::env_value("HOME");
  if (home && !base::is_valid_utf8(*home)) home.reset();
  return join(base, shared_signin_dir_name(home));
}

ov::Result<SharedDir> SharedDir::open(const std::string& path, DirCreate create) {
  if (auto no_nul = base::refuse_nul(path); !no_nul) return std::unexpected(no_nul.error());
  if (path.empty()) return std::unexpected(ov::os_error_text(ENOENT));
  if (create == DirCreate::IfMissing) {
    // Every missing component, 0777 before the umask; what is in the way shows at the open.
    auto made = base::sys::make_folders(path, 0777, base::sys::InTheWay::Accept);
    if (!made) return std::unexpected(made.error().text());
  }
  // Judged after creation, because a parent that did not exist yet would fail the stat and count
  // as shared.
  const bool shared = in_shared_place(path);
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (shared ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const int err = errno;
    if (shared && (err == ELOOP || err == ENOTDIR)) return std::unexpected(std::string(kNotPrivate));
    return std::unexpected(ov::os_error_text(err));
  }
  SharedDir dir(fd, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(ov::os_error_text(errno));
  // Writers create the directory and repair its mode; a reader changes nothing.
  const bool repair = create == DirCreate::IfMissing;
  // The mask includes the set-id and sticky bits, so 02700 is not private either.
  const bool is_private = (st.st_mode & 07777) == 0700;
  if (!shared) {
    if (repair && !is_private) ov::ignore(base::sys::change_mode(fd, 0700), "best effort: the folder works as it is");
    return dir;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::unexpected(std::string(kNotPrivate));
  // A reader accepts 0755 here, since 0755 & 022 is 0, but refuses 0775, which leaves 020.
  if (!is_private) {
    if (repair) {
      if (::fchmod(fd, 0700) != 0) return std::unexpected(std::string(kNotPrivate));
    } else if ((st.st_mode & 022) != 0) {
      // Others may write there: nothing in it is trusted.
      return std::unexpected(std::string(kNotPrivate));
    }
  }
  return dir;
}

}  // namespace orvel::signin
