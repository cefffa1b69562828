/*
 * Sends entries to the trash through GIO, and can ask beforehand whether an entry's drive allows
 * it. Both ways first resolve the entry's folder on disk but leave its last name as it is, so a
 * link is itself the entry and not what it points to.
 */
#include "files/trash.h"

#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/nul.h"
#include "orvel/base/utf8.h"

namespace orvel::files {
namespace {

std::unexpected<std::string> trash_failure(std::string_view description) {
  return ov::fail(std::string(kTrashErrorPrefix) + std::string(description));
}

// The entry's folder resolved on disk, joined with its file name.
ov::Result<std::string> resolved_entry(const std::string& path) {
  const auto name = file_name(path);
  if (!name) return trash_failure(base::lossy_utf8(path) + ": the path has no file name");
  std::string folder(*parent_path(path));
  // A bare name such as "a.txt" has an empty parent, and realpath fails on an empty string, so the
  // current folder is named explicitly.
  if (folder.empty()) folder = ".";
  // realpath allocates its result with malloc when given no buffer, hence free as the deleter.
  std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  if (!real) return trash_failure(base::lossy_utf8(path) + ": " + ov::last_os_error());
  return join_path(real.get(), *name);
}

base::GObjectPtr<GFile> file_for(const std::string& path) {
  return base::GObjectPtr<GFile>(g_file_new_for_path(path.c_str()));
}

}  // namespace

ov::Status trash_entry(const std::string& path) {
  OV_TRY(resolved, resolved_entry(path));
  base::GErrorSlot error;
  if (!g_file_trash(file_for(resolved).get(), nullptr, error.out()))
    return trash_failure(error.message_or("the trash refused " + base::lossy_utf8(path)));
  return {};
}

ov::Status check_trashable(const std::string& path) {
  OV_TRY(resolved, resolved_entry(path));
  base::GErrorSlot error;
  // Not following links makes the question about the same entry that trash_entry would move.
  base::GObjectPtr<GFileInfo> info(g_file_query_info(file_for(resolved).get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error.out()));
  if (!info) return trash_failure(error.message_or("cannot read " + base::lossy_utf8(path)));
  if (!g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH))
    return trash_failure(base::lossy_utf8(path) + ": this drive has no trash");
  return {};
}

ov::Result<nlohmann::json> trash_paths(const std::vector<std::string>& paths) {
  // Every path is checked before the first one is moved, so a malformed path late in the list
  // leaves the disk untouched.
  for (const std::string& path : paths) {
    OV_TRY_STATUS(base::refuse_nul(path));
    if (!file_name(path)) return trash_failure(base::lossy_utf8(path) + ": the path has no file name");
  }
  // The first failure ends the run, and entries already moved stay in the trash; the count below
  // is therefore reached only when all went through.
  for (const std::string& path : paths) OV_TRY_STATUS(trash_entry(path));
  return nlohmann::json{{"done", paths.size()}};
}

}  // namespace orvel::files
