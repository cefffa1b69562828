/*
 * Answers the page's requests to list a folder and to show an entry's properties. A listing
 * describes each entry relative to the open folder, sorts the records and turns them into JSON.
 * Properties describe one entry and, for a folder, add totals from a walk of the tree below it.
 */
#include "files/listing.h"

#include <algorithm>
#include <vector>

#include "files/dir_reader.h"
#include "files/file_entry.h"
#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "files/tree_walk.h"
#include "orvel/base/nul.h"
#include "orvel/base/utf8.h"

namespace orvel::files {

using nlohmann::json;

ov::Result<json> list_folder(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  OV_TRY(fd, open_folder_at(AT_FDCWD, path.c_str(), Follow::Yes));
  DirReader reader(std::move(fd));
  std::vector<FileEntry> entries;
  std::string name;
  while (auto item = reader.next()) {
    name.assign(item->name);
    // An entry that vanished or became unreadable since it was listed gives no record and is left
    // out, without failing the listing.
    if (auto entry = file_entry_at(reader.fd(), name.c_str(), join_path(path, name)))
      entries.push_back(std::move(*entry));
  }
  // A stable sort keeps names that differ only in case in the order the kernel gave them.
  std::stable_sort(entries.begin(), entries.end(), fm_entry_before);

  json list = json::array();
  auto& array = list.get_ref<json::array_t&>();
  array.reserve(entries.size());
  for (const FileEntry& entry : entries) array.push_back(to_json(entry));
  json out = json::object();
  out["entries"] = std::move(list);
  const auto parent = parent_path(path);
  out["parent"] = parent ? json(base::lossy_utf8(*parent)) : json(nullptr);
  out["path"] = base::lossy_utf8(path);
  return out;
}

ov::Result<FolderSummary> summarise_folder(const std::string& path, uint64_t limit) {
  FolderSummary summary;
  uint64_t visited = 0;
  TreeWalk walk(path);
  std::string name;
  while (walk.next()) {
    DirReader& reader = walk.reader();
    while (auto item = reader.next()) {
      // Reaching the limit is a success with the totals so far. With a limit of 2 and three
      // entries, the third ends the walk uncounted.
      if (visited >= limit) return summary;
      ++visited;
      name.assign(item->name);
      unsigned char type = item->type;
      uint64_t size = 0;
      // Folders the kernel already named as such need no stat. The others need one for their size,
      // and it also settles entries listed as DT_UNKNOWN.
      if (type != DT_DIR) {
        const auto info = stat_at(reader.fd(), name.c_str(), Follow::No, STATX_TYPE | STATX_SIZE);
        if (!info) continue;
        // DT_REG here means anything but a folder. Links are not followed, so a link counts as a
        // file with its own size and is never descended into.
        type = S_ISDIR(info->stx_mode) ? DT_DIR : DT_REG;
        size = info->stx_size;
      }
      if (type == DT_DIR) {
        ++summary.dirs;
        walk.descend(name);
      } else {
        ++summary.files;
        // The sum stops at UINT64_MAX instead of wrapping round; the test subtracts so that it
        // cannot overflow itself.
        summary.bytes = size > UINT64_MAX - summary.bytes ? UINT64_MAX : summary.bytes + size;
      }
    }
  }
  // Counts that left out a folder for want of descriptors or memory would be wrong.
  if (walk.resource_error()) return ov::fail(ov::os_error_text(walk.resource_error()));
  return summary;
}

ov::Result<json> path_properties(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  const auto entry = file_entry_info(path);
  if (!entry) return ov::fail("not found");
  json out = to_json(*entry);
  // Also true for a link to a folder, since an entry is described by its target.
  if (entry->dir) {
    OV_TRY(summary, summarise_folder(path));
    out["contains"] = {{"bytes", summary.bytes}, {"dirs", summary.dirs}, {"files", summary.files}};
  }
  return out;
}

}  // namespace orvel::files
