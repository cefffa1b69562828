/*
 * Picks the folder a download is written to and tells whether a path lies in such a folder. Each
 * candidate must pass open_if_private, and the descriptor that was checked is handed out together
 * with the path. Private folders are kept in a process-wide table under a mutex, which later calls
 * reuse and the inside check reads.
 */
#include "store/download_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "orvel/base/env.h"
#include "store/file_ops.h"

namespace orvel::store {
namespace {

// Private folders made by this process, by the shared folder they stand in for.
struct PrivateFolders {
  std::mutex mutex;
  std::map<std::string, std::string> by_shared_path;
  std::set<std::string> all;  // every one ever made, for the launch check
};

PrivateFolders& private_folders() {
  // Never freed, so the table stays usable for threads that still run while static objects are
  // being destroyed.
  static auto* folders = new PrivateFolders();
  return *folders;
}

// A folder at `path` that only this user can change: ours, not a link, no write bits
// for group or others. None when it is not such a folder (or cannot be opened).
std::optional<base::UniqueFd> open_if_private(const std::string& path) {
  auto fd = open_folder_nofollow(path);
  if (!fd) return std::nullopt;
  auto st = base::sys::stat_fd(fd->get());
  // Judged on the open descriptor, so a later swap at the path cannot change which folder was
  // checked. Mode 0755 passes; 0775 fails on the group write bit.
  if (!st || !S_ISDIR(st->st_mode) || st->st_uid != ::geteuid() || (st->st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::nullopt;
  return std::move(*fd);
}

// Makes the folder when it is missing; fails only when it could not be made.
ov::Status ensure_folder(const std::string& path) {
  OV_TRY_STATUS(base::sys::make_folders(parent_of(path), 0700, base::sys::InTheWay::Accept));
  // EEXIST counts as made, whatever has the name: open_if_private decides afterwards whether it is
  // usable.
  if (auto made = base::sys::make_folder_at(AT_FDCWD, path.c_str(), 0700); !made && made.error().code != EEXIST)
    return ov::fail(made.error());
  return {};
}

std::optional<std::string> runtime_dir() {
  auto value = base::env_value("XDG_RUNTIME_DIR");
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::string(*value);
}

// For example "/tmp//a/./b/" becomes "/tmp/a/b", and an empty path becomes "/".
std::string normalised(std::string_view path) {
  // Repeated slashes and "." components do not change where a path leads.
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    const size_t slash = path.find('/', i);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string_view part = path.substr(i, end - i);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    i = end + 1;
  }
  return out.empty() ? "/" : out;
}

bool lies_in(const std::string& path, const std::string& folder) {
  // The added slash keeps siblings out: "/tmp/orvel-update-x" does not lie in "/tmp/orvel-update".
  // The root already ends in one.
  return path == folder || path.starts_with(folder == "/" ? folder : folder + "/");
}

// None when the path does not exist, since realpath needs every component to be there.
std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

}  // namespace

std::string temp_dir() {
  auto value = base::env_value("TMPDIR");
  if (value && !value->empty() && value->front() == '/') return std::string(*value);
  return "/tmp";
}

ov::Result<DownloadFolder> open_download_folder(std::string_view name) {
  const std::string shared = temp_dir() + "/" + std::string(name);
  OV_TRY_STATUS(ensure_folder(shared));
  if (auto fd = open_if_private(shared)) return DownloadFolder{shared, std::move(*fd)};

  if (auto runtime = runtime_dir()) {
    const std::string path = *runtime + "/" + std::string(name);
    // Unlike above, a failure here is not returned; the private folder is tried next.
    if (ensure_folder(path))
      if (auto fd = open_if_private(path)) return DownloadFolder{path, std::move(*fd)};
  }

  PrivateFolders& folders = private_folders();
  // Held until the new folder is recorded, so two threads asking for the same name end up sharing
  // one folder.
  std::lock_guard lock(folders.mutex);
  auto known = folders.by_shared_path.find(shared);
  // A remembered folder is checked again on each reuse; one that is gone or no longer private gets
  // a new folder in its place.
  if (known != folders.by_shared_path.end())
    if (auto fd = open_if_private(known->second)) return DownloadFolder{known->second, std::move(*fd)};
  OV_TRY(made, base::sys::make_temp_folder(shared + "-"));
  auto fd = open_if_private(made);
  if (!fd) return ov::fail(ov::os_error_text(EACCES));
  folders.by_shared_path[shared] = made;
  // The map entry may be replaced later, but the set keeps the older folder, so files in it still
  // count as inside.
  folders.all.insert(made);
  return DownloadFolder{made, std::move(*fd)};
}

bool inside_download_folders(std::string_view path) {
  std::vector<std::string> folders;
  for (std::string_view name : {kStoreFolderName, kUpdateFolderName}) {
    folders.push_back(normalised(temp_dir() + "/" + std::string(name)));
    if (auto runtime = runtime_dir()) folders.push_back(normalised(*runtime + "/" + std::string(name)));
  }
  {
    PrivateFolders& made = private_folders();
    std::lock_guard lock(made.mutex);
    // Copied out under the lock, so the path resolving below runs without it.
    for (const std::string& f : made.all) folders.push_back(normalised(f));
  }
  const std::string written = normalised(path);
  const std::optional<std::string> real = resolved(std::string(path));
  for (const std::string& folder : folders) {
    if (lies_in(written, folder)) return true;
    // A path that cannot be resolved is judged only as written.
    if (!real) continue;
    if (lies_in(*real, folder)) return true;
    // The folder may itself be reached through a link: if "/tmp" leads to "/private/tmp", the path
    // "/private/tmp/orvel-update/a" matches only once the folder is resolved too.
    if (auto real_folder = resolved(folder); real_folder && lies_in(*real, *real_folder)) return true;
  }
  return false;
}

}  // namespace orvel::store
