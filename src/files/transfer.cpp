#include "files/transfer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "files/copy_tree.h"
#include "files/create.h"
#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "files/trash.h"
#include "orvel/base/nul.h"

namespace orvel::files {
namespace {

using nlohmann::json;

enum class Operation { Copy, Move };

// Whether the folder `source` is `dest` or one of the folders above it on disk, however
// `dest` is spelled (links, ".."). Only the part of `dest` that exists is resolved.
bool folder_holds(const std::string& source, const std::string& dest, Operation operation) {
  struct stat from {};
  const int at = operation == Operation::Copy ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(AT_FDCWD, source.c_str(), &from, at) != 0 || !S_ISDIR(from.st_mode)) return false;
  std::string probe = dest.empty() ? "." : dest;
  std::unique_ptr<char, decltype(&free)> real(nullptr, &free);
  for (;;) {
    real.reset(realpath(probe.c_str(), nullptr));
    if (real) break;
    const auto up = parent_path(probe);
    if (!up) return false;
    probe = up->empty() ? "." : std::string(*up);
  }
  std::string folder = real.get();
  for (;;) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && info.st_dev == from.st_dev && info.st_ino == from.st_ino) return true;
    const auto up = parent_path(folder);
    if (!up) return false;
    folder = std::string(*up);
  }
}

ov::Status check_source(const std::string& source, const std::string& dest, Operation operation) {
  const std::string into_itself =
      operation == Operation::Copy ? "cannot copy a folder into itself" : "cannot move a folder into itself";
  if (!file_name(source)) return ov::fail("bad source");
  if (path_starts_with(dest, source) || folder_holds(source, dest, operation)) return ov::fail(into_itself);
  return {};
}

// Renames `source` to the first free name among `target` and its numbered names; fails
// with the first error other than a taken name.
base::sys::Result<std::string> rename_to_free_name(const std::string& source, const std::string& target) {
  return create_unique(target, [&](const std::string& path) { return rename_no_replace(source, path); });
}

ov::Status refuse_nul_in(const std::vector<std::string>& sources, const std::string& dest) {
  OV_TRY_STATUS(base::refuse_nul(dest));
  for (const std::string& source : sources) OV_TRY_STATUS(base::refuse_nul(source));
  return {};
}

}  // namespace

ov::Result<json> copy_entries(const std::vector<std::string>& sources, const std::string& dest) {
  OV_TRY_STATUS(refuse_nul_in(sources, dest));
  for (const std::string& source : sources) {
    OV_TRY_STATUS(check_source(source, dest, Operation::Copy));
    OV_TRY(made, copy_to_free_name(source, join_path(dest, *file_name(source)), Links::Follow, Times::Fresh));
  }
  return json{{"done", sources.size()}};
}

ov::Result<json> move_entries(const std::vector<std::string>& sources, const std::string& dest) {
  OV_TRY_STATUS(refuse_nul_in(sources, dest));
  for (const std::string& source : sources) {
    OV_TRY_STATUS(check_source(source, dest, Operation::Move));
    const std::string target = join_path(dest, *file_name(source));
    auto moved = rename_to_free_name(source, target);
    if (moved) continue;
    // Only another drive makes a copy: any other refusal (a mount point, a missing folder,
    // no right) is the answer.
    if (moved.error().code != EXDEV) return ov::fail(moved.error());
    OV_TRY_STATUS(check_trashable(source));
    OV_TRY(made, copy_to_free_name(source, target, Links::Keep, Times::Kept));
    OV_TRY_STATUS(trash_entry(source));
  }
  return json{{"done", sources.size()}};
}

}  // namespace orvel::files
