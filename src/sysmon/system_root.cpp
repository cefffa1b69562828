#include "sysmon/system_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "orvel/base/file_reader.h"
#include "orvel/base/nul.h"
#include "orvel/base/sys_dir.h"

namespace orvel::sysmon {
namespace {

DirEntry::Kind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return DirEntry::Kind::File;
  if (S_ISDIR(mode)) return DirEntry::Kind::Directory;
  if (S_ISLNK(mode)) return DirEntry::Kind::Link;
  return DirEntry::Kind::Other;
}

DirEntry::Kind kind_of_dirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return DirEntry::Kind::File;
    case DT_DIR:
      return DirEntry::Kind::Directory;
    case DT_LNK:
      return DirEntry::Kind::Link;
    case DT_UNKNOWN:
      return DirEntry::Kind::Unknown;
    default:
      return DirEntry::Kind::Other;
  }
}

}  // namespace

std::optional<std::string> SystemRoot::strip(std::string_view path) const {
  if (m_prefix.empty()) return std::string(path);
  if (!path.starts_with(m_prefix)) return std::nullopt;
  std::string_view rest = path.substr(m_prefix.size());
  if (rest.empty()) return std::string("/");
  if (rest.front() != '/') return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> read_small(const std::string& path, size_t cap) {
  auto read = base::read_file_bounded(path, cap);
  if (!read) return std::nullopt;
  return std::move(read->bytes);
}

std::optional<std::vector<DirEntry>> list_dir(const std::string& path) {
  if (!base::refuse_nul(path)) return std::nullopt;
  auto dir = base::sys::open_dir_at(AT_FDCWD, path.c_str());
  if (!dir) return std::nullopt;
  std::vector<DirEntry> entries;
  while (const dirent* entry = dir->next()) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirEntry e{std::string(name), kind_of_dirent(entry->d_type)};
    if (e.kind == DirEntry::Kind::Unknown) {
      struct stat st {};
      if (::fstatat(dir->fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) e.kind = kind_of_mode(st.st_mode);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool can_stat(const std::string& path) {
  if (!base::refuse_nul(path)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> canonical_path(const std::string& path) {
  if (!base::refuse_nul(path)) return std::nullopt;
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> link_target(const std::string& path) {
  if (!base::refuse_nul(path)) return std::nullopt;
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace orvel::sysmon
