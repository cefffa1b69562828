/*
 * Walks the folders below the root, lower-cases each name and collects the entries whose name
 * contains the lower-cased query. The walk supplies one folder reader at a time, and subfolders
 * met there are given back to it through descend. Either limit ends both loops through `stop`.
 */
#include "files/search.h"

#include "files/file_entry.h"
#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "files/text_case.h"
#include "files/tree_walk.h"
#include "orvel/base/nul.h"
#include "orvel/base/utf8.h"

namespace orvel::files {

using nlohmann::json;

namespace {

bool is_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

ov::Result<json> search_folder(const std::string& root, const std::string& query, size_t limit, uint64_t entry_limit) {
  OV_TRY_STATUS(base::refuse_nul(root));
  // An empty query gives an empty needle, which every name contains.
  const std::string needle = lower_text(query);
  TreeWalk walk(root);
  json hits = json::array();
  auto& found = hits.get_ref<json::array_t&>();
  uint64_t visited = 0;
  bool hit_entry_limit = false;
  bool stop = false;
  std::string name;
  std::string text;
  std::string lowered;
  while (!stop && walk.next()) {
    DirReader& reader = walk.reader();
    while (auto item = reader.next()) {
      // Tested before counting, so a tree of exactly `entry_limit` entries is not reported as cut
      // short; only one more entry sets the flag.
      if (visited >= entry_limit) {
        hit_entry_limit = stop = true;
        break;
      }
      ++visited;
      if (found.size() >= limit) {
        stop = true;
        break;
      }
      name.assign(item->name);
      // Other names may hold malformed bytes, which lower_text_into must not be given, so they are
      // repaired first.
      if (is_ascii(name)) {
        lower_text_into(name, lowered);
      } else {
        text = base::lossy_utf8(name);
        lower_text_into(text, lowered);
      }
      if (lowered.find(needle) != std::string::npos)
        if (auto entry = file_entry_at(reader.fd(), name.c_str(), join_path(walk.path(), name)))
          found.push_back(to_json(*entry));
      bool is_dir = item->type == DT_DIR;
      // Some file systems leave the type out of the listing. The extra query does not follow
      // links, so a linked folder is not entered.
      if (item->type == DT_UNKNOWN) {
        const auto info = stat_at(reader.fd(), name.c_str(), Follow::No, STATX_TYPE);
        is_dir = info && S_ISDIR(info->stx_mode);
      }
      if (is_dir) walk.descend(name);
    }
  }
  // A folder left out for want of descriptors or memory was not searched.
  json out = json::object();
  // `found` refers to the array inside `hits`, so its size must be read before `hits` is moved
  // away.
  out["complete"] = !hit_entry_limit && found.size() < limit && walk.resource_error() == 0;
  out["entries"] = std::move(hits);
  return out;
}

}  // namespace orvel::files
